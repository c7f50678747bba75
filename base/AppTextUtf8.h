// Cutting UTF-8 texts to a byte limit without splitting a character.
#pragma once

#include <cstddef>
#include <cstdint>

// Length in bytes of the longest prefix of the terminated text that holds at
// most maxBytes bytes and does not end inside a multibyte UTF-8 character.
// Bytes that are not valid UTF-8 count as characters of their own.
std::size_t AppUtf8CutLength(const char* text, std::size_t maxBytes);

// Copies at most maxBytes bytes of src (by default as much as fits) into
// dest, a fixed field of destSize bytes, cut as AppUtf8CutLength says and
// always terminated; the rest of the field is zeroed, so that a field stored
// or sent whole carries no stale bytes. Nothing for a null dest or a
// destSize of 0; a null src gives an empty text.
void AppCopyTextCut(char* dest, std::size_t destSize, const char* src, std::size_t maxBytes = SIZE_MAX);
