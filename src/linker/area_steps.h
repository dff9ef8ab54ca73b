// The steps of linking an area that both ways of linking take, and the two
// ways themselves: by MSGID and REPLY, and by subject. Only linkArea calls
// them; a format never does.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "linker/link_area.h"
#include "linker/message_table.h"

namespace knotter {

// Links by the MSGID and REPLY kludges (TimEd, Flat, Reply); false after a
// report. counts are set when it returns true.
bool linkByMsgId(const LinkRequest& request, AreaSource& source, LinkSink& sink,
                 LinkCounts& counts);

// Links by the normalised subjects (Subj); the same contract.
bool linkBySubject(const LinkRequest& request, AreaSource& source, LinkSink& sink,
                   LinkCounts& counts);

// The fields a message gets: replyTo and the replies the links name, as
// numbers through numberOf, the rest of current left as it is. With
// allReplies every reply slot is decided (the list that starts at
// links.firstReply and goes on through nextOf, 0 past its end); otherwise
// only the first. A sibling field takes links.nextReply.
template <typename NumberOf, typename NextOf>
LinkFields freshFields(const LinkFields& current, const Links& links, const LinkShape& shape,
                       bool allReplies, NumberOf numberOf, NextOf nextOf) {
  const auto number = [&](std::uint32_t slot) { return slot == noSlot ? 0 : numberOf(slot); };
  // Decided slots past the end of the list stay 0; the others are current's.
  LinkFields fresh{};
  fresh.replyTo = number(links.replyTo);
  const std::uint32_t decided = allReplies ? shape.replySlots : 1;
  std::uint32_t k = 0;
  for (std::uint32_t reply = links.firstReply; k < decided && reply != noSlot; ++k) {
    fresh.replies[k] = numberOf(reply);
    reply = nextOf(reply);
  }
  for (k = decided; k < maxReplySlots; ++k) fresh.replies[k] = current.replies[k];
  fresh.nextReply = shape.siblingField ? number(links.nextReply) : current.nextReply;
  return fresh;
}

// True when fresh differs from current in a field the shape has. Fields
// fresh does not decide are current's (see freshFields), so the whole
// record is compared at once.
inline bool fieldsDiffer(const LinkFields& current, const LinkFields& fresh) {
  return std::memcmp(&current, &fresh, sizeof current) != 0;
}
static_assert(sizeof(LinkFields) == (2 + maxReplySlots) * sizeof(std::uint32_t));  // no padding

// Throws when a number does not fit the format's fields: a format must
// never list such a message, and a wrong number must never be stored.
void requireFits(const LinkShape& shape, std::uint32_t number);

// Messages fetched ahead of the one whose fields are compared.
constexpr std::uint32_t storesAhead = 32;

}  // namespace knotter
