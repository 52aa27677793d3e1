// Turning the program's byte texts into what Qt shows. The program's own
// texts are code page 1251; names from the file system are shown as UTF-8
// when they are valid UTF-8 and as code page 1251 otherwise. Bytes are never
// changed in place: only the shown text is decoded.
#pragma once

#include <QString>
#include <string_view>

QString decodeCp1251(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
QString decodeScreenText(std::string_view bytes);
// decodeScreenText for a text shown on one line (a list row, the list header, the
// ticker): every character that would end the line, a control character (line feed,
// NEL and the rest) or the line or paragraph separator, is shown as a replacement mark.
QString decodeSingleLineText(std::string_view bytes);
