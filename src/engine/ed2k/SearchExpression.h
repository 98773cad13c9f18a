#pragma once

#include <QStringList>
#include <cstdint>
#include <vector>

// The eD2k search tree, in prefix order, as servers and Kad nodes read it: 00 00 for AND, then
// its two operands; 01, a 16-bit length and the UTF-8 bytes for a word.
namespace ed2k {

// The AND of words: one word alone, or n-1 ANDs followed by the n words. Nothing for no words.
std::vector<std::uint8_t> AndOfWords(const QStringList& words);

}  // namespace ed2k
