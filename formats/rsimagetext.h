#pragma once
// Images as text: the encoded file as a Pascal constant array, as C hexadecimal bytes or as
// Base64 text, and the image itself as ASCII art; Base64 text read back. RegisterImageText
// binds them to the I/O component (TRastrumIO::SaveToText, LoadFromText).
#include <cstddef>
#include <cstdint>
#include <string>

#include "rastrumio.h"
#include "rsmessages.h"

namespace rs {

class TStream;

// Raised by LoadFromText for a form that cannot be read back.
inline constexpr TMsgText<> SUnsupportedTextFormat{"Unsupported text format"};

// The identifier of the Pascal and C forms: the base name of FileName (the folder left
// out), every character that cannot stand in an identifier turned into "_", and "_" in
// front of a leading digit ("/tmp/photo.jpg" gives "photo_jpg"); "image" for an empty name.
std::string ImageTextIdentifier(const std::string& FileName);

// Writes the Size bytes at Data in the Pascal, hex or Base64 form, every line ending in
// CR LF; nothing when Size is 0 (ASCII art has no byte form: nothing either).
void WriteImageBytesAsText(TStream& Dest, const uint8_t* Data, size_t Size, TRSTextFormat Format,
                           const std::string& Identifier);

// The character of a grey level 0..255 in ASCII art ("W" for black ... blank for white).
char ASCIIArtChar(int32_t Grey);

// The writer and reader the I/O component calls.
void SaveImageText(TRastrumIO& IO, TStream& Stream, int32_t ImageFormat, TRSTextFormat TextFormat);
bool LoadImageText(TRastrumIO& IO, TStream& Stream, TRSTextFormat TextFormat);

void RegisterImageText();
void UnregisterImageText();

} // namespace rs
