#pragma once

#include <cstdint>

namespace sonavix {

// One Huffman code of Layer III: size x size symbols (row x, column y), each with its code
// word and length in bits, and the number of linbits that extend the value 15.
struct MpegHuffmanCode {
    int size;
    int linbits;
    const uint16_t* codes;
    const uint8_t* lengths;
};

// The code of big-value table 0 to 31; tables 0, 4 and 14 have none (size 0).
const MpegHuffmanCode& mpegPairCode(int table);

// The code of count1 table 0 (A) or 1 (B): 16 symbols, v * 8 + w * 4 + x * 2 + y.
const MpegHuffmanCode& mpegQuadCode(int table);

} // namespace sonavix
