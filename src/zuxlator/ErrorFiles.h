#pragma once
// Error description files ("*.txt", "*.err"):
//
//   <?xml version="1.0" ...?>
//   <zudocument>
//   <zucomment> ... </zucomment>
//   <zuerror code="0xBFFA0011">
//   description lines
//   </zuerror>
//   </zudocument>
//
// Texts are in the code page of the directory's language.

#include <cstdint>
#include <string>

#include "zuxlator/Result.h"

namespace zuxlator {

// Reads one file. Returns true when the code was found (`desc` set); a file
// whose header lines do not match is passed over (false, no error).
bool findErrorDescriptionFromFile(const std::string& path, int32_t code, std::string& desc,
                                  Result& status);

// Every "*.txt" / "*.err" file of `dir`, in name order, until the code is found or
// a file fails. A directory that cannot be read fails with -52006.
bool findErrorDescriptionFromDir(const std::string& dir, int32_t code, std::string& desc,
                                 Result& status);

// `dir`/<language directory> first, then `dir` itself.
bool findErrorDescriptionFromErrorsDir(const std::string& dir, int32_t code, uint32_t language,
                                       std::string& desc, Result& status);

}  // namespace zuxlator
