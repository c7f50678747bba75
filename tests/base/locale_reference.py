"""Reference number texts in real locales, computed with Python's locale module.

Prints one case per line, fields separated by tabs:
  F <locale> <decimals> <keep> <value> <text>   fixed notation with grouping
  P <locale> <text> <value>                      text that reads as value
  U <locale> <value> <text>                      unsigned integer with grouping
  S <locale> <decimal point> <thousands sep>     the locale's separators
Values are written with repr(), which reads back exactly. Fixed seed.
"""
import locale
import random
import sys

LOCALES = sys.argv[1:] or ["C", "en_US.UTF-8", "de_DE.UTF-8"]
rng = random.Random(7051)
out = []


def values():
    vals = [0.0, 5.0, -5.0, 0.5, 1.5, 2.5, 999.0, 1000.0, -1000.0, 14150000.0, 1234567.891,
            -0.0004, 0.0005, 0.0015, 999999.9995, 1e15, -123456789012.345, 1e300,
            -1.7976931348623157e308, 5e-324]
    for _ in range(120):
        mag = rng.uniform(-4, 13)
        v = round(rng.uniform(1, 10) * 10 ** mag, rng.randrange(0, 8))
        vals.append(-v if rng.random() < 0.3 else v)
    return vals


def u64s():
    vals = [0, 9, 99, 999, 1000, 9999, 65535, 1234567, 2**32, 2**63, 2**64 - 1]
    for digits in range(1, 21):
        lo = 10 ** (digits - 1) if digits > 1 else 0
        hi = min(10 ** digits, 2**64) - 1
        vals.append(rng.randint(lo, hi))
    return vals


for name in LOCALES:
    locale.setlocale(locale.LC_ALL, name)
    conv = locale.localeconv()
    dp = conv["decimal_point"]
    ts = conv["thousands_sep"]
    out.append("S\t%s\t%s\t%s" % (name, dp, ts))
    for v in values():
        for decimals in range(4):
            text = locale.format_string("%.*f", (decimals, v), grouping=True)
            out.append("F\t%s\t%d\t0\t%r\t%s" % (name, decimals, v, text))
            if decimals == 0:
                out.append("F\t%s\t0\t1\t%r\t%s" % (name, v, text + dp))
            # The written text reads back as the value it shows.
            shown = float("%.*f" % (decimals, v))
            out.append("P\t%s\t%s\t%r" % (name, text, shown))
    for v in u64s():
        out.append("U\t%s\t%d\t%s" % (name, v, locale.format_string("%d", v, grouping=True)))

print("\n".join(out))
