// Percent-encoding of form data and URL parts.
#ifndef KOV_FOUNDATION_URL_ENCODING_H
#define KOV_FOUNDATION_URL_ENCODING_H

#include "foundation/text/kov_string.h"

// Replaces every byte that is special in a URL or a form body (space,
// " # $ % & + ; < = > ? @ [ \ ] ^ ` { | }) by "%" and two upper-case hex
// digits; with `alsoSlashColonTilde` also "/", ":" and "~". Letters, digits,
// ! ' ( ) * , - . _, control bytes (CR and LF included), DEL and bytes
// 0x80 to 0xFF are kept as they are. True when anything was encoded.
bool KOVPercentEncode(KOVString &text, bool alsoSlashColonTilde);

#endif  // KOV_FOUNDATION_URL_ENCODING_H
