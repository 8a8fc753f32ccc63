#pragma once
// The "hash" field of the game server's signed forms: MD5 over the joined strings, as 32
// lower-case hexadecimal digits.
#include <string>
#include <vector>

#include "forms.h"

std::string md5Hex(const std::string& bytes);
// Whether the form's "hash" text is the MD5 of `parts` joined with nothing between them.
bool signedWith(const Form& form, const std::vector<std::string>& parts);
