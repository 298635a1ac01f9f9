// A request's head and a chunked body as the connection front follows them byte by byte: any bytes end in a
// verdict without a crash, the verdict does not depend on how the bytes were split into reads, a refused head
// says why with a 400, and a chunked body's announced payload never falls.
#include "common/chunk_framing.h"
#include "common/request_head_check.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

namespace {

struct HeadVerdict {
  bool done;
  std::optional<std::string> refusal;
};

HeadVerdict follow_head(std::string_view head, std::size_t step) {
  murmelo::server::RequestHeadCheck check;
  for (std::size_t at = 0; at < head.size() && !check.done(); at += step) {
    check.take(head.data() + at, std::min(step, head.size() - at));
  }
  if (check.refusal()) FUZZ_CHECK(check.refusal()->status == 400 && !check.refusal()->message.empty());
  return {check.done(), check.refusal() ? std::optional(check.refusal()->message) : std::nullopt};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = murmelo::fuzz::split_fields(murmelo::fuzz::as_text(data, size), 2);
  const HeadVerdict whole = follow_head(fields[0], fields[0].size() + 1);
  const HeadVerdict bytewise = follow_head(fields[0], 1);
  FUZZ_CHECK(whole.done == bytewise.done && whole.refusal == bytewise.refusal);

  murmelo::server::ChunkFraming chunks;
  std::uint64_t announced = 0;
  std::size_t taken = 0;
  while (taken < fields[1].size() && chunks.readable_without_overrun() > 0) {
    const std::size_t step = std::min(chunks.readable_without_overrun(), fields[1].size() - taken);
    const std::size_t took = chunks.take(fields[1].data() + taken, step);
    FUZZ_CHECK(took > 0 && took <= step);
    taken += took;
    FUZZ_CHECK(chunks.announced_payload() >= announced);
    announced = chunks.announced_payload();
  }
  return 0;
}
