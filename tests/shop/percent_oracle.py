#!/usr/bin/env python3
"""Reference percentages for the rules, computed with Python's decimal module.

Prints one case per line, fields separated by TAB:

  of     percent  amount  expected
  share  percent  amount  share  whole  expected
  add    percent  amount  running  expected

`of` is percent % of amount, `share` is percent % of amount x share / whole
(the exact rational, via fractions), `add` is running + percent % of amount;
each rounded once to 2 places, ROUND_HALF_UP (half away from zero). Percents
have 0 to 6 fraction digits, amounts 2, shares and wholes up to 4; then
wider operands (percents to 12 fraction digits, amounts to 22 integer digits),
whose products pass 38 digits.
"""

import random
from decimal import ROUND_HALF_UP, Context, Decimal, localcontext
from fractions import Fraction

EXACT = Context(prec=200)
CENT = Decimal("0.01")


def rounded(value):
    with localcontext(EXACT):
        r = value.quantize(CENT, rounding=ROUND_HALF_UP)
    return "0" if r == 0 else format(r.normalize(EXACT), "f")


def rounded_fraction(value):
    # Half away from zero on the exact rational.
    sign = -1 if value < 0 else 1
    cents = (abs(value) * 100 + Fraction(1, 2)).__floor__()
    with localcontext(EXACT):
        return rounded(Decimal(sign * cents) / 100)


def number(rng, integer_digits, fraction_digits, negative=False):
    whole = rng.randrange(10 ** integer_digits)
    text = str(whole)
    if fraction_digits:
        text += "." + "".join(rng.choice("0123456789") for _ in range(fraction_digits))
    if negative and rng.random() < 0.1:
        text = "-" + text
    return text


def main():
    rng = random.Random(20261225)
    percents = ["8.875", "7.125", "33.333333", "12.5", "0.5", "100", "0", "16.5"]
    amounts = ["1000.00", "250.00", "19.99", "0.01", "0.10", "99999.99", "-19.99"]
    for _ in range(3000):
        percents.append(number(rng, rng.choice([1, 2, 3]), rng.randrange(7)))
        amounts.append(number(rng, rng.choice([1, 3, 5]), 2, negative=True))
    for i, (p, a) in enumerate(zip(percents, amounts)):
        with localcontext(EXACT):
            exact = Decimal(p) * Decimal(a) / 100
        print("of\t%s\t%s\t%s" % (p, a, rounded(exact)))
        running = number(rng, 2, 2)
        with localcontext(EXACT):
            print("add\t%s\t%s\t%s\t%s" % (p, a, running, rounded(Decimal(running) + exact)))
        share = number(rng, rng.choice([1, 2]), rng.randrange(5))
        whole = number(rng, rng.choice([1, 2, 3]), rng.randrange(5))
        if Decimal(whole) == 0:
            expected = "0"
        else:
            expected = rounded_fraction(
                Fraction(Decimal(p)) * Fraction(Decimal(a)) * Fraction(Decimal(share))
                / (100 * Fraction(Decimal(whole))))
        print("share\t%s\t%s\t%s\t%s\t%s" % (p, a, share, whole, expected))

    # Operands wide enough that their products pass 38 digits, beside ones
    # just within: both ways of computing meet the same exact values.
    for _ in range(1500):
        p = number(rng, rng.choice([1, 2, 3]), rng.randrange(13), negative=True)
        a = number(rng, rng.choice([8, 14, 18, 22]), rng.randrange(5), negative=True)
        with localcontext(EXACT):
            exact = Decimal(p) * Decimal(a) / 100
        print("of\t%s\t%s\t%s" % (p, a, rounded(exact)))
        running = number(rng, rng.choice([2, 12, 24, 30]), rng.randrange(5), negative=True)
        with localcontext(EXACT):
            print("add\t%s\t%s\t%s\t%s" % (p, a, running, rounded(Decimal(running) + exact)))
        share = number(rng, rng.choice([1, 4, 8]), rng.randrange(5))
        whole = str(rng.randrange(1, 10 ** rng.choice([1, 6, 12])))
        whole += "." + "".join(rng.choice("0123456789") for _ in range(rng.randrange(5)))
        whole = whole.rstrip(".")
        expected = rounded_fraction(
            Fraction(Decimal(p)) * Fraction(Decimal(a)) * Fraction(Decimal(share))
            / (100 * Fraction(Decimal(whole))))
        print("share\t%s\t%s\t%s\t%s\t%s" % (p, a, share, whole, expected))


if __name__ == "__main__":
    main()
