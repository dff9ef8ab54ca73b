/*
 * Builds *.MSG message files as a 190-byte zero-filled header followed by the text exactly as
 * given, then writes them to disk. buildMsgFile fills fixed-width fields with putText and 16-bit
 * words with putU16, and writeMsgFile saves the result. readMsgLinks, describeMsgLinks and
 * msgLinksEnd read the replyTo and up words back from files named N.msg in a directory.
 */
#include "support/msg_area_builder.h"

#include <cstdio>
#include <map>
#include <stdexcept>

#include "support/base_builder.h"
#include "support/files.h"

namespace ktest {
namespace {

void putText(std::string& bytes, std::size_t at, std::size_t size, const std::string& text) {
  // Text that fits is copied over the zero bytes, and the rest of the field stays NUL. A text
  // exactly size bytes long leaves the field with no NUL.
  if (text.size() > size) throw std::invalid_argument("text too long for its field");
  bytes.replace(at, text.size(), text);
}

std::string kludge(const char* name, std::uint32_t serial) {
  // The longest output, a five-letter name plus 2:5020/1 and eight hex digits, takes 24 characters
  // and the NUL.
  char text[48];
  std::snprintf(text, sizeof text, "%s: 2:5020/1 %08x", name, serial);
  return text;
}

}  // namespace

std::string msgText(const std::vector<std::string>& kludges, const std::string& body,
                    const std::string& lineEnd) {
  std::string text;
  for (const std::string& k : kludges) text += "\x01" + k + lineEnd;
  // With no kludges, the text is just the body and a NUL.
  return text + body + std::string(1, '\0');
}

std::string msgIdKludge(std::uint32_t serial) { return kludge("MSGID", serial); }
std::string replyKludge(std::uint32_t serial) { return kludge("REPLY", serial); }

std::string buildMsgFile(const MsgFileSpec& file) {
  std::string bytes(190, '\0');
  putText(bytes, 0, 36, file.from);
  putText(bytes, 36, 36, file.to);
  putText(bytes, 72, 72, file.subject);
  // The date has 19 characters, so its 20-byte field ends in NUL.
  putText(bytes, 144, 20, "01 Jan 24  00:00:00");
  putU16(bytes, 166, 1);   // destNode
  putU16(bytes, 168, 2);   // origNode
  putU16(bytes, 172, 5020);
  putU16(bytes, 174, 5020);
  putU16(bytes, msgAt::replyTo, file.replyTo);
  putU16(bytes, msgAt::attribute, file.attribute);
  putU16(bytes, msgAt::up, file.up);
  // The text is appended unchanged, so it ends in NUL only if the text itself does.
  return bytes + file.text;
}

std::filesystem::path writeMsgFile(const std::filesystem::path& dir, const std::string& name,
                                   const MsgFileSpec& file) {
  const std::filesystem::path path = dir / name;
  writeFile(path, buildMsgFile(file));
  return path;
}

MsgLinks readMsgLinks(const std::filesystem::path& file) {
  const std::string bytes = readFile(file);
  return {getU16(bytes, msgAt::replyTo), getU16(bytes, msgAt::up)};
}

std::string describeMsgLinks(const std::filesystem::path& dir,
                             const std::vector<std::uint32_t>& numbers) {
  // The map orders the output by number, and a number listed twice appears once.
  std::map<std::uint32_t, MsgLinks> sorted;
  for (const std::uint32_t n : numbers) {
    sorted[n] = readMsgLinks(dir / (std::to_string(n) + ".msg"));
  }
  std::string text;
  for (const auto& [n, links] : sorted) {
    if (!text.empty()) text += "; ";
    text += std::to_string(n) + ": " + std::to_string(links.replyTo) + " " +
            std::to_string(links.up);
  }
  return text;
}

bool msgLinksEnd(const std::filesystem::path& dir, const std::vector<std::uint32_t>& numbers) {
  std::map<std::uint32_t, MsgLinks> all;
  for (const std::uint32_t n : numbers) all[n] = readMsgLinks(dir / (std::to_string(n) + ".msg"));
  for (const bool up : {false, true}) {
    for (const auto& entry : all) {
      std::uint32_t at = entry.first;
      for (std::size_t steps = 0; all.count(at) != 0; ++steps) {
        // A walk with no loop leaves the listed files within all.size() steps, so going past that
        // means the chain loops. For example, 10 replyTo 11 and 11 replyTo 10 reach step 3 and
        // return false.
        if (steps > all.size()) return false;
        // Indexing here only happens after count found the number, so the walk adds no entries to
        // the map.
        at = up ? all[at].up : all[at].replyTo;
      }
    }
  }
  return true;
}

}  // namespace ktest
