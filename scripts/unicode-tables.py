#!/usr/bin/env python3
"""Writes platform/foundation/UnicodeNormalTables.cpp from the Unicode data of this Python."""
import sys
import unicodedata

decompositions = []
pool = []
for cp in range(0x110000):
    if 0xAC00 <= cp <= 0xD7A3 or 0xD800 <= cp <= 0xDFFF:
        continue
    ch = chr(cp)
    d = unicodedata.decomposition(ch)
    if not d or d.startswith('<'):
        continue
    full = unicodedata.normalize('NFD', ch)
    decompositions.append((cp, len(pool), len(full)))
    pool.extend(ord(c) for c in full)

classes = []
for cp in range(0x110000):
    c = unicodedata.combining(chr(cp))
    if c == 0:
        continue
    if classes and classes[-1][1] == cp - 1 and classes[-1][2] == c:
        classes[-1][1] = cp
    else:
        classes.append([cp, cp, c])

out = []
out.append('// Written by scripts/unicode-tables.py from the Unicode Character Database %s: do not edit.' % unicodedata.unidata_version)
out.append('#include "platform/foundation/UnicodeNormalTables.h"')
out.append('')
out.append('namespace platform::text::unicode {')
out.append('')
out.append('const char32_t kDecompositionPool[] = {')
for i in range(0, len(pool), 12):
    out.append('    ' + ' '.join('0x%X,' % c for c in pool[i:i + 12]))
out.append('};')
out.append('')
out.append('const Decomposition kDecompositions[] = {')
for i in range(0, len(decompositions), 6):
    out.append('    ' + ' '.join('{0x%X, %d, %d},' % d for d in decompositions[i:i + 6]))
out.append('};')
out.append('const std::size_t kDecompositionCount = sizeof kDecompositions / sizeof kDecompositions[0];')
out.append('')
out.append('const CombiningClass kCombiningClasses[] = {')
for i in range(0, len(classes), 6):
    out.append('    ' + ' '.join('{0x%X, 0x%X, %d},' % tuple(c) for c in classes[i:i + 6]))
out.append('};')
out.append('const std::size_t kCombiningClassCount = sizeof kCombiningClasses / sizeof kCombiningClasses[0];')
out.append('')
out.append('} // namespace platform::text::unicode')
sys.stdout.write('\n'.join(out) + '\n')
