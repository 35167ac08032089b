// KOVNumber: the exact decimal number behind every amount of the module.
//
// A number has a precision P (1 to 100 significant digits) and a scale S
// (0 to P digits after the point). It holds at most P - S integer digits and
// at most S fraction digits, plus one more fraction digit that parsing keeps
// only when it is 5 or more, so that a later rounding to S comes out as a
// rounding of the original text would.
//
// The value has a byte encoding (encoding()) that never contains a zero byte and
// orders, byte by byte as signed bytes, as the numbers do:
//   ""   no value (default construction, invalid text, rounding overflow)
//   "o"  zero
//   sign "p" or "n", an exponent byte (E + 10 when E >= 0, E - 10 when E < 0,
//   E being the decimal position of the leading digit), then the digits in
//   pairs from the leading digit, pair d1 d2 stored as 10 + 10 * d1 + d2, with
//   trailing 00 pairs dropped. A negative number has every byte after the sign
//   negated. 12.5 is "p", 11, 22, 60; -3 is "n", -10, -40.
//
// The number itself is held in the object, never on the heap: a value of at
// most 38 digits as a 128-bit coefficient with its count of fraction digits
// (every amount a basket sees), a wider one as its byte encoding, which is at
// most 53 bytes since a number holds at most 101 digits. Arithmetic computes
// the exact result (128-bit integers when the digits fit, base 10^9 limbs
// otherwise) and rounds half away from zero where a rounding is due. Nothing
// reports an error; the outcomes are values:
//  - integer room: a result may have up to P - S integer digits; one more is
//    an overflow. This single rule is used everywhere: in parsing, in the
//    checks on the exact sum, product and quotient, and after a rounding carry.
//  - an overflow of an addition, subtraction, multiplication or division
//    leaves the left operand as it was;
//  - an overflow caused by a rounding carry (also the rounding that ends a
//    multiplication or division) leaves the number with no value;
//  - division by zero or by no value gives no value (the dividend becomes the
//    parse of fifty nines, which overflows unless P - S >= 50).
// A number with no value counts as zero in isZeroOrEmpty(), formats as the
// empty text and is taken over whole when something is added to it.
//
// Value class; not thread-safe (one number is not to be changed from two
// threads). Only toText, toFixedText and encoding allocate (the text they
// return); allocation failure throws KOVObject::MemoryAllocationFailure.
#ifndef KOV_FOUNDATION_DECIMAL_NUMBER_H
#define KOV_FOUNDATION_DECIMAL_NUMBER_H

#include <cstdint>

#include "foundation/memory/object.h"
#include "foundation/text/kov_string.h"

// The in-object form of a KOVNumber's value; only the decimal_*.cc files
// look inside.
struct KOVDecimalValue {
  enum Form : uint8_t { kNone, kZero, kSmall, kWide };
  // Sign, exponent byte and 51 digit pairs.
  static constexpr int32_t kWideBytes = 53;

  Form form = kNone;
  bool negative = false;  // small
  int16_t fraction = 0;   // small: digits of the coefficient after the point
  int16_t length = 0;     // small: digits of the coefficient; wide: bytes used
  // At the alignment of its two 64-bit halves, which keeps the number at
  // 80 bytes; both halves are moved separately anyway.
  using Coefficient = unsigned __int128 __attribute__((aligned(8)));
  union {
    Coefficient coefficient = 0;       // small, at most 38 digits
    signed char encoding[kWideBytes];  // wide
  };
};

// A value of at most 38 digits as its coefficient and the count of its
// digits after the point: coefficient x 10^-fraction, negated when negative.
// For arithmetic that a caller can do exactly in 128 bits without the
// rounding steps of the type's own operations.
struct KOVNumberParts {
  bool negative = false;
  unsigned __int128 coefficient = 0;  // 0 for zero; below 10^38
  int32_t fraction = 0;               // 0 to 100
  int32_t digits = 0;                 // of the coefficient; 0 for zero
};

// 10^k for k from 0 to 38.
unsigned __int128 KOVPowerOfTen(int32_t k);

class KOVNumber : public KOVObject {
 public:
  static constexpr int32_t kDefaultPrecision = 38;
  static constexpr int32_t kDefaultScale = 8;
  static constexpr int32_t kMaximumPrecision = 100;
  // Passed to setPrecisionAndScale: keep the current precision or scale.
  static constexpr int32_t kKeep = -1;

  // No value, precision 38, scale 8.
  KOVNumber();
  // No value. P must be 1 to 100 and S 0 to P; otherwise both become 0 and
  // the number accepts no digits (every nonzero text overflows).
  KOVNumber(int32_t precision, int32_t scale);
  // The given precision and scale, value parsed from the text.
  KOVNumber(int32_t precision, int32_t scale, const KOVString &text);
  // Precision 38, scale 8, value from the integer's decimal text.
  explicit KOVNumber(int32_t value);
  explicit KOVNumber(uint32_t value);
  // Precision 38, scale 8, value from the six-decimal fixed-point text of the
  // value (NaN and infinities give no value).
  explicit KOVNumber(double value);
  // Precision 38, scale 8, value parsed from the text.
  explicit KOVNumber(const KOVString &text);
  explicit KOVNumber(const char *text);
  KOVNumber(const KOVNumber &other) = default;
  ~KOVNumber() override = default;

  // Copies precision, scale and value.
  KOVNumber &operator=(const KOVNumber &other) = default;
  // These parse into this number's own precision and scale.
  KOVNumber &operator=(const KOVString &text);
  KOVNumber &operator=(const char *text);
  KOVNumber &operator=(int32_t value);
  KOVNumber &operator=(uint32_t value);
  KOVNumber &operator=(double value);

  // Parsing: a null or empty text gives no value. Leading spaces, one sign,
  // digits with at most one "." and trailing spaces are accepted. More than
  // P - S integer digits, any other character or a misplaced sign give no
  // value; a second "." gives zero. Fraction digits beyond S are dropped,
  // except that the first of them is kept when it is 5 or more.
  void assign(const KOVString &text);
  void assign(const char *text);
  void assign(const char *text, uint32_t length);
  void assign(int32_t value);
  void assign(uint32_t value);
  void assign(double value);

  // P outside 1 to 100, S below -1 or S above P (after kKeep is resolved) is
  // refused, as is an integer room P - S smaller than both the current room
  // and the integer digits held; a refusal changes nothing and returns false.
  // Otherwise P and S are set and the value is rounded to the new scale when
  // it has more fraction digits (a carry beyond the room gives no value).
  [[nodiscard]] bool setPrecisionAndScale(int32_t precision, int32_t scale);

  // In place; the left operand keeps its precision and scale except that a
  // left operand that is zero or has no value becomes a copy of the right one
  // (negated for subtract). A right operand that is zero or has no value
  // changes nothing. When the right scale is larger, the result is rounded
  // to the left scale.
  void add(const KOVNumber &other);
  void subtract(const KOVNumber &other);
  // A left operand that is zero or has no value is unchanged; a right one
  // that is zero or has no value is copied in (value only). The product is
  // rounded to the left scale.
  void multiply(const KOVNumber &other);
  // A dividend that is zero or has no value is unchanged; a divisor that is
  // zero or has no value gives no value (see above). The quotient is rounded
  // to the dividend's scale.
  void divide(const KOVNumber &other);

  KOVNumber &operator+=(const KOVNumber &other);
  KOVNumber &operator-=(const KOVNumber &other);
  KOVNumber &operator*=(const KOVNumber &other);
  KOVNumber &operator/=(const KOVNumber &other);
  // The integer becomes a default number first.
  KOVNumber &operator*=(int32_t factor);

  // Zero or no value.
  bool isZeroOrEmpty() const { return value_.form <= KOVDecimalValue::kZero; }
  bool hasValue() const { return value_.form != KOVDecimalValue::kNone; }
  // Zero and no value are unchanged.
  void negate();
  // Rounds half away from zero to `places` (below 0 or above the scale means
  // the scale). A carry beyond the integer room gives no value.
  void round(int32_t places);

  // Plain decimal text: "" for no value, "0" for zero, "-" for negatives, no
  // exponent, no thousands separator, no trailing fraction zeros.
  KOVString toText() const;
  // Room enough for any toText() result.
  static constexpr uint32_t kTextRoom = 256;
  // Writes the toText() result into `text` (kTextRoom bytes, no terminating
  // zero) and returns its length: the text without a store of its own.
  uint32_t writeText(char *text) const;
  // Makes `text` the toText() result, in the string's own store when it has
  // one large enough (a string kept across calls then costs no allocation).
  void writeText(KOVString &text) const;
  // toText of a copy (rounded first when `roundFirst` is set), padded with
  // zeros to at least `places` fraction digits; longer fractions are kept.
  // A leading "." gets a "0", so no value with 2 places gives "0.00".
  KOVString toFixedText(int32_t places, bool roundFirst = false) const;
  // The integer part (cut toward zero) as KOVTextToInteger reads toText();
  // values beyond 32 bits wrap as that conversion does.
  int32_t toInteger() const;

  // The digits before the point, and the fraction digits without trailing
  // zeros, of the value; both 0 for zero and no value.
  int32_t integerDigits() const;
  int32_t fractionDigits() const;

  // The value as parts; false for no value and for a value of more than 38
  // digits (`parts` is then unspecified).
  [[nodiscard]] bool toParts(KOVNumberParts &parts) const {
    if (value_.form == KOVDecimalValue::kSmall) {
      parts.negative = value_.negative;
      parts.coefficient = value_.coefficient;
      parts.fraction = value_.fraction;
      parts.digits = value_.length;
      return true;
    }
    if (value_.form != KOVDecimalValue::kZero) return false;
    parts = KOVNumberParts();
    return true;
  }
  // Sets the value to the parts' (`digits` is not read), keeping precision
  // and scale, when it holds no more than `scale` fraction digits (trailing
  // zeros do not count) and no more integer digits than the room; otherwise
  // returns false and changes nothing.
  [[nodiscard]] bool assignParts(const KOVNumberParts &parts);
  // Takes over the value of `other` (of any precision and scale) unchanged
  // when it is zero, or of at most 38 digits with no more fraction digits
  // than this number's scale and no more integer digits than its room;
  // otherwise returns false and changes nothing.
  [[nodiscard]] bool takeValueOf(const KOVNumber &other);

  // The byte encoding described above.
  KOVString encoding() const;
  int32_t precision() const { return precision_; }
  int32_t scale() const { return scale_; }

  // -1, 0 or 1 by the encoding order; no value orders below every number.
  int compare(const KOVNumber &other) const;

 private:
  // Integer digits allowed before the point.
  int32_t integerRoom() const { return precision_ - scale_; }
  void addSigned(const KOVNumber &other, bool negateOther);

  KOVDecimalValue value_;
  int32_t precision_ = kDefaultPrecision;
  int32_t scale_ = kDefaultScale;
};

KOVNumber operator+(const KOVNumber &a, const KOVNumber &b);
KOVNumber operator-(const KOVNumber &a, const KOVNumber &b);
KOVNumber operator*(const KOVNumber &a, const KOVNumber &b);
KOVNumber operator/(const KOVNumber &a, const KOVNumber &b);
KOVNumber operator*(const KOVNumber &a, int32_t factor);

inline bool operator==(const KOVNumber &a, const KOVNumber &b) { return a.compare(b) == 0; }
inline bool operator!=(const KOVNumber &a, const KOVNumber &b) { return a.compare(b) != 0; }
inline bool operator<(const KOVNumber &a, const KOVNumber &b) { return a.compare(b) < 0; }
inline bool operator<=(const KOVNumber &a, const KOVNumber &b) { return a.compare(b) <= 0; }
inline bool operator>(const KOVNumber &a, const KOVNumber &b) { return a.compare(b) > 0; }
inline bool operator>=(const KOVNumber &a, const KOVNumber &b) { return a.compare(b) >= 0; }

#endif  // KOV_FOUNDATION_DECIMAL_NUMBER_H
