/*
 * Reads one JAM header's keys and subject: scanJamKeys starts the kludge scanner, feeds it the
 * subfields as control information until it declines more, then finishes it; readJamSubject
 * zero-fills the field and copies the first SUBJECT subfield.
 */
#include "jam/subfields.h"

#include <algorithm>
#include <cstring>

#include "jam/format.h"

namespace knotter {

void scanJamKeys(Bytes base, std::uint32_t ofs, MsgIdKey& msgIdKey, MsgIdKey& replyKey,
                 std::uint32_t areaTagHash) {
  KludgeScan scan;
  startKludgeScan(scan, msgIdKey, replyKey, areaTagHash);
  feedJamKludges(base, ofs, [&](const std::uint8_t* begin, const std::uint8_t* end) {
    return feedKludgeScan(scan, begin, end);
  });
  finishKludgeScan(scan);
}

void readJamSubject(Bytes base, std::uint32_t ofs, std::uint8_t (&field)[jamSubjectSize]) {
  std::memset(field, 0, sizeof field);
  forEachJamSubfield(base, ofs, [&](std::uint16_t loId, const std::uint8_t* data, std::uint32_t length) {
    if (loId != jamLoIdSubject) return true;
    // A subject longer than 72 bytes keeps only its first 72; returning false stops at the first
    // SUBJECT.
    std::memcpy(field, data, std::min<std::size_t>(length, sizeof field));
    return false;
  });
}

}  // namespace knotter
