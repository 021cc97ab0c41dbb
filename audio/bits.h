#pragma once
#include <QString>

// Bit helpers for looking at frame headers.
namespace bits {
// The eight bits of a byte, most significant first ("10100000").
QString binstr(unsigned char byte);
// binstr of every byte of a buffer, concatenated.
QString binstr(unsigned char const* data, unsigned long size);
// value with the count bits that begin position bits below the most significant bit
// replaced by the low count bits of bits.
unsigned char setbits(unsigned char value, int position, int count, unsigned char bits);
}
