/*
 * Renders bytes as text of 0s and 1s, and overwrites a run of bits inside one byte.
 */
#include "audio/bits.h"

namespace bits {

QString binstr(unsigned char byte)
{
    QString s(8, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i)
        if (byte & (0x80 >> i))
            s[i] = QLatin1Char('1');
    return s;
}

QString binstr(unsigned char const* data, unsigned long size)
{
    QString s;
    if (!data)
        return s;
    s.reserve(int(size * 8));
    for (unsigned long i = 0; i < size; ++i)
        s += binstr(data[i]);
    return s;
}

unsigned char setbits(unsigned char value, int position, int count, unsigned char bits)
{
    if (position < 0 || count <= 0 || position >= 8)
        return value;
    // Position 6, count 4 becomes count 2 with shift 0, so the low two bits of bits are used.
    if (position + count > 8)
        count = 8 - position;
    const int shift = 8 - position - count;
    // Position 2, count 3 gives shift 3 and mask 0x38; higher bits of bits fall outside it.
    const unsigned mask = ((1u << count) - 1u) << shift;
    return static_cast<unsigned char>((value & ~mask) | ((unsigned(bits) << shift) & mask));
}
}
