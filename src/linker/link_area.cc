#include "linker/link_area.h"

#include <stdexcept>

#include "base/mapping.h"
#include "linker/area_steps.h"
#include "log/area_reports.h"

namespace knotter {
namespace {

// The steps under the catch-all: whatever escapes them (a table that would
// not end, a contract a format broke) is reported as a read error of the
// area, and nothing is counted.
LinkOutcome linkSteps(const LinkRequest& request, AreaSource& source, LinkSink& sink) {
  LinkOutcome outcome;
  try {
    outcome.linked = request.type == LinkType::subj
                         ? linkBySubject(request, source, sink, outcome.counts)
                         : linkByMsgId(request, source, sink, outcome.counts);
  } catch (...) {
    reportAreaReadError(request.areaTag);
    return LinkOutcome{};
  }
  if (!outcome.linked) outcome.counts = LinkCounts{};
  return outcome;
}

}  // namespace

LinkOutcome linkArea(const LinkRequest& request, AreaSource& source, LinkSink& sink) {
  LinkOutcome outcome;
  auto work = [&] { outcome = linkSteps(request, source, sink); };
  if (!guardMappingFaults(work)) {
    reportAreaReadError(request.areaTag);
    return LinkOutcome{};
  }
  return outcome;
}

void requireFits(const LinkShape& shape, std::uint32_t number) {
  if (number > shape.largestNumber) throw std::logic_error("a number the format cannot hold");
}

}  // namespace knotter
