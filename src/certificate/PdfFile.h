#pragma once

#include <string>

// Writes a finished document to path (UTF-8): into a new file beside it, which replaces path only
// once every byte is written and on the disk, so that a full disk or a vanished folder never leaves a
// half-written document, nor destroys the one that was there. A path naming a device or a pipe
// (/dev/stdout) is written as it is. False with error set ("Cannot write the certificate PATH: reason"
// for what "the certificate").
bool WriteDocumentFile(const std::string& bytes, const std::string& path, const std::string& what,
                       std::string& error);
