#!/usr/bin/env python3
"""Reference cases for KOVNumber, computed with Python's decimal module.

Prints one case per line, fields separated by TAB:

  op  lp  ls  left  rp  rs  right  expected  expP  expS  flag

`left` is parsed into a number of precision lp and scale ls (and `right` into
rp, rs for the two-operand operations). "~" stands for the empty text. For
round, `right` is the number of places; for fixed, rp is the places and rs the
rounding flag; for setps, rp and rs are the requested precision and scale and
`flag` is 1 when the change was accepted. `expected` is the text of the result
("~" when it has no value), the comparison sign for cmp, or the integer for
toint.

The model keeps the number's own rules rather than plain decimal arithmetic:
parsing cuts the fraction after the scale but keeps one more digit when it is
5 or more, an addition rounds only when the right scale is larger, overflow
leaves the left operand alone while a rounding carry past the integer room
gives no value, and division by zero gives no value. Every exact result comes
from Decimal at 1000 digits; rounding is ROUND_HALF_UP.
"""

import random
import re
import sys
from decimal import ROUND_DOWN, ROUND_HALF_UP, Context, Decimal, localcontext

EXACT = Context(prec=1000, rounding=ROUND_DOWN, Emax=10000, Emin=-10000)
FIFTY_NINES = "9" * 50


class Num:
    def __init__(self, p, s, value=None):
        self.p, self.s, self.value = p, s, value

    def copy(self):
        return Num(self.p, self.s, self.value)

    def room(self):
        return self.p - self.s

    def zero_or_empty(self):
        return self.value is None or self.value == 0


def make(p, s):
    if p < 1 or p > 100 or s < 0 or s > p:
        return Num(0, 0)
    return Num(p, s)


def integer_digits(x):
    if x == 0:
        return 0
    a = x.adjusted()
    return a + 1 if a >= 0 else 0


def fraction_digits(x):
    if x == 0:
        return 0
    e = x.normalize(EXACT).as_tuple().exponent
    return -e if e < 0 else 0


def round_half_up(x, places):
    with localcontext(EXACT):
        r = x.quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)
    return Decimal(0) if r == 0 else r


def parse(text, p, s):
    """The parse rules, read left to right: integer overflow is found before a
    second point, a second point before a bad trailing character."""
    if text == "":
        return None
    m = re.match(r" *([+-]?)0*([0-9]*)", text)
    sign, whole = m.group(1), m.group(2)
    rest = text[m.end():]
    if len(whole) > p - s:
        return None
    fraction = ""
    if rest.startswith("."):
        f = re.match(r"\.([0-9]*)", rest)
        fraction = f.group(1)
        rest = rest[f.end():]
        if rest.startswith("."):
            return Decimal(0)
    if rest.strip(" ") != "":
        return None
    kept = fraction[:s]
    if len(fraction) > s and fraction[s] >= "5" and p > 0:
        kept = fraction[: s + 1]
    value = Decimal((sign or "+") + (whole or "0") + "." + (kept or "0"))
    return Decimal(0) if value == 0 else value


def text(value):
    if value is None:
        return ""
    if value == 0:
        return "0"
    return format(value.normalize(EXACT), "f")


def number(p, s, t):
    n = make(p, s)
    n.value = parse(t, n.p, n.s)
    return n


def add(left, right, subtract):
    if right.zero_or_empty():
        return left.copy()
    if left.zero_or_empty():
        r = right.copy()
        if subtract:
            r.value = r.value.copy_negate()
        return r
    with localcontext(EXACT):
        exact = left.value - right.value if subtract else left.value + right.value
    result = left.copy()
    if exact == 0:
        result.value = Decimal(0)
        return result
    if integer_digits(exact) > left.room():
        return result
    if right.s > left.s and fraction_digits(exact) > left.s:
        exact = round_half_up(exact, left.s)
        if integer_digits(exact) > left.room():
            result.value = None
            return result
    result.value = exact
    return result


def multiply(left, right):
    result = left.copy()
    if left.zero_or_empty():
        return result
    if right.zero_or_empty():
        result.value = right.value
        return result
    with localcontext(EXACT):
        exact = left.value * right.value
    if integer_digits(exact) > left.room():
        return result
    if fraction_digits(exact) > left.s:
        exact = round_half_up(exact, left.s)
        if integer_digits(exact) > left.room():
            result.value = None
            return result
    result.value = exact
    return result


def divide(left, right):
    result = left.copy()
    if left.zero_or_empty():
        return result
    if right.zero_or_empty():
        result.value = parse(FIFTY_NINES, left.p, left.s)
        return result
    with localcontext(EXACT):
        exact = left.value / right.value  # cut off at 1000 digits, far past scale + 1
    if integer_digits(exact) > left.room():
        return result
    exact = round_half_up(exact, left.s)
    if integer_digits(exact) > left.room():
        result.value = None
        return result
    result.value = exact
    return result


def round_places(n, places):
    result = n.copy()
    if n.zero_or_empty():
        return result
    if places < 0 or places > n.s:
        places = n.s
    if fraction_digits(n.value) <= places:
        return result
    r = round_half_up(n.value, places)
    result.value = None if integer_digits(r) > n.room() else r
    return result


def set_precision_and_scale(n, p, s):
    if s < -1:
        return n.copy(), False
    np_ = n.p if p == -1 else p
    ns = n.s if s == -1 else s
    if np_ < 1 or np_ > 100 or ns > np_:
        return n.copy(), False
    if np_ - ns < n.room() and n.value is not None and np_ - ns < integer_digits(n.value):
        return n.copy(), False
    result = round_places(Num(np_, ns, n.value), ns)
    return result, True


def fixed_text(n, places, round_first):
    if round_first:
        n = round_places(n, places)
    t = text(n.value)
    if places > 0:
        if "." not in t:
            t += "."
        have = len(t) - t.index(".") - 1
        t += "0" * max(0, places - have)
    if t.startswith("."):
        t = "0" + t
    return t


def to_integer(n):
    t = text(n.value) or "0"
    negative = t.startswith("-")
    whole = t.lstrip("-").split(".")[0]
    v = int(whole) % (1 << 32)
    if negative:
        v = (-v) % (1 << 32)
    return v - (1 << 32) if v >= (1 << 31) else v


def order(a, b):
    if a is None and b is None:
        return 0
    if a is None:
        return -1
    if b is None:
        return 1
    return (a > b) - (a < b)


# ---- case generation ----

rng = random.Random(20240611)

# (precision, scale) pairs: the module's money and default types, the
# database read type, small types for overflow edges and wide ones that leave
# the 128-bit fast path.
MONEY = (38, 4)
DEFAULT = (38, 8)
TYPES = [MONEY, DEFAULT, (75, 25), (4, 2), (6, 0), (5, 5), (10, 3), (1, 0), (18, 6),
         (40, 10), (60, 30), (100, 0), (100, 50), (100, 100), (99, 1)]


def digits(n, first_nonzero=False):
    if n <= 0:
        return ""
    head = str(rng.randint(1, 9)) if first_nonzero else str(rng.randint(0, 9))
    return head + "".join(str(rng.randint(0, 9)) for _ in range(n - 1))


def value_text(p, s):
    """A value that mostly fits the type, sometimes at or past its edges."""
    room = max(p - s, 0)
    style = rng.random()
    if style < 0.15:  # nines at the integer room, to provoke carries
        w = "9" * room
        f = "9" * rng.randint(0, s + 1)
    elif style < 0.25:  # one integer digit too many, or exactly at the room
        w = digits(room + rng.randint(0, 1), True)
        f = digits(rng.randint(0, s))
    elif style < 0.35:  # tiny values
        f = "0" * rng.randint(0, s + 1) + digits(rng.randint(1, 4), True)
        w = ""
    elif style < 0.55:  # money-like
        w = digits(rng.randint(1, min(room, 7)), True) if room else ""
        f = digits(rng.randint(0, min(s + 2, 6)))
    else:
        w = digits(rng.randint(0, room), True)
        f = digits(rng.randint(0, s + 2))
    sign = "-" if rng.random() < 0.35 else ""
    t = sign + (w or "0")
    if f:
        t += "." + f
    if rng.random() < 0.05:
        return "0"
    return t


EDGE_TYPES = [MONEY, DEFAULT, (40, 10), (60, 30), (75, 25), (100, 50), (100, 10)]


def edge_text(p, s):
    """A value of about 19 or 38 digits that fits the type."""
    room = p - s
    total = rng.choice([17, 18, 19, 20, 21, 36, 37, 38, 39, 40])
    f = min(rng.randint(0, s + 1), total)
    w = min(total - f, room)
    whole = digits(w, True)
    fraction = digits(f)
    if fraction and rng.random() < 0.3:  # trailing zeros
        cut = rng.randint(1, len(fraction))
        fraction = fraction[:-cut] + "0" * cut
    if whole and rng.random() < 0.2:  # an integer with zeros after its digits
        cut = rng.randint(1, len(whole))
        whole = whole[:len(whole) - cut + 1] + "0" * (cut - 1)
    t = ("-" if rng.random() < 0.35 else "") + (whole or "0")
    return t + "." + fraction if fraction else t


def random_type():
    r = rng.random()
    if r < 0.3:
        return MONEY
    if r < 0.5:
        return DEFAULT
    return rng.choice(TYPES)


def parse_text(p, s):
    """Texts from a loose grammar around the valid form, mostly valid."""
    parts = []
    if rng.random() < 0.3:
        parts.append(" " * rng.randint(1, 3))
    if rng.random() < 0.4:
        parts.append(rng.choice("+-"))
    if rng.random() < 0.3:
        parts.append("0" * rng.randint(1, 3))
    parts.append(digits(rng.randint(0, max(p - s, 0) + 1)))
    if rng.random() < 0.7:
        parts.append(".")
        parts.append(digits(rng.randint(0, s + 3)))
    if rng.random() < 0.15:
        parts.append(rng.choice([".", ".5", "-", "+", "a", ",", " 5", "e3", "x"]))
    if rng.random() < 0.3:
        parts.append(" " * rng.randint(1, 3))
    t = "".join(parts)
    return t if t else "~"


def field(t):
    return "~" if t == "" else t


def emit(op, lp, ls, left, rp, rs, right, result_text, ep, es, flag="-"):
    print("\t".join(str(x) for x in
                    (op, lp, ls, field(left), rp, rs, field(right), field(result_text), ep, es, flag)))


def emit_binary(op, lt, lv, rt, rv):
    left = number(lt[0], lt[1], lv)
    right = number(rt[0], rt[1], rv)
    if op == "add":
        r = add(left, right, False)
    elif op == "sub":
        r = add(left, right, True)
    elif op == "mul":
        r = multiply(left, right)
    else:
        r = divide(left, right)
    emit(op, lt[0], lt[1], lv, rt[0], rt[1], rv, text(r.value), r.p, r.s)


def main():
    for _ in range(1200):
        p, s = random_type()
        t = parse_text(p, s)
        raw = "" if t == "~" else t
        n = number(p, s, raw)
        emit("parse", p, s, raw, 0, 0, "", text(n.value), n.p, n.s)

    for op in ("add", "sub", "mul", "div"):
        for _ in range(900):
            lt = random_type()
            # Mostly like-typed operands, as the shop uses them; sometimes mixed.
            rt = lt if rng.random() < 0.6 else random_type()
            lv = value_text(*lt)
            rv = value_text(*rt)
            if op == "div" and rng.random() < 0.03:
                rv = "0"
            if rng.random() < 0.03:
                lv = ""
            if rng.random() < 0.03:
                rv = ""
            emit_binary(op, lt, lv, rt, rv)

    # Operands with 17 to 21 or 36 to 40 digits, often with trailing zeros:
    # where the arithmetic leaves 64 and 128 bits.
    for op in ("parse", "add", "sub", "mul", "div", "round"):
        for _ in range(250):
            lt = rng.choice(EDGE_TYPES)
            rt = lt if rng.random() < 0.5 else rng.choice(EDGE_TYPES)
            lv, rv = edge_text(*lt), edge_text(*rt)
            if op == "parse":
                n = number(lt[0], lt[1], lv)
                emit("parse", lt[0], lt[1], lv, 0, 0, "", text(n.value), n.p, n.s)
            elif op == "round":
                places = rng.randint(0, lt[1])
                r = round_places(number(lt[0], lt[1], lv), places)
                emit("round", lt[0], lt[1], lv, 0, 0, str(places), text(r.value), r.p, r.s)
            else:
                emit_binary(op, lt, lv, rt, rv)

    for _ in range(600):
        p, s = random_type()
        v = value_text(p, s)
        places = rng.randint(-1, s + 1)
        n = number(p, s, v)
        r = round_places(n, places)
        emit("round", p, s, v, 0, 0, str(places), text(r.value), r.p, r.s)

    for _ in range(300):
        p, s = random_type()
        v = value_text(p, s)
        places = rng.randint(0, 4)
        flag = rng.randint(0, 1)
        n = number(p, s, v)
        emit("fixed", p, s, v, places, flag, "", fixed_text(n, places, flag == 1), p, s)

    for _ in range(300):
        p, s = random_type()
        v = value_text(p, s)
        np_ = rng.choice([-1, rng.randint(0, 101), rng.randint(1, 40)])
        ns = rng.choice([-2, -1, rng.randint(0, 12), rng.randint(0, max(np_, 0))])
        n = number(p, s, v)
        r, accepted = set_precision_and_scale(n, np_, ns)
        emit("setps", p, s, v, np_, ns, "", text(r.value), r.p, r.s, 1 if accepted else 0)

    for _ in range(400):
        lt, rt = random_type(), random_type()
        lv, rv = value_text(*lt), value_text(*rt)
        if rng.random() < 0.2:
            rv = lv  # equal values, often of different types
        if rng.random() < 0.05:
            lv = ""
        left, right = number(lt[0], lt[1], lv), number(rt[0], rt[1], rv)
        emit("cmp", lt[0], lt[1], lv, rt[0], rt[1], rv, str(order(left.value, right.value)), 0, 0)

    for _ in range(200):
        p, s = random_type()
        v = value_text(p, s)
        n = number(p, s, v)
        emit("toint", p, s, v, 0, 0, "", str(to_integer(n)), p, s)


if __name__ == "__main__":
    sys.exit(main())
