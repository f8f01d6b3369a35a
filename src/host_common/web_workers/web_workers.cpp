/*
 * Carries bytes between the program's memory and the JavaScript object Module.talwernHelpers,
 * which does the actual work with the helpers. Setup and jobs go out as copies, and results are
 * copied back into a vector of the caller's.
 */
#include "host_common/web_workers/web_workers.hpp"

#include <emscripten.h>

namespace talwern {

namespace {

EM_JS(int, helpers_available, (), { return Module.talwernHelpers.available() ? 1 : 0; });
// slice() copies the bytes out of the heap, so the caller's buffer is free again on return.
EM_JS(unsigned, helpers_begin, (const std::byte* setup, std::size_t size, unsigned most),
      { return Module.talwernHelpers.begin(HEAPU8.slice(setup, setup + size), most); });
EM_JS(void, helpers_post, (const std::byte* job, std::size_t size),
      { Module.talwernHelpers.post(HEAPU8.slice(job, job + size)); });
EM_JS(int, helpers_ready, (), { return Module.talwernHelpers.ready() ? 1 : 0; });
EM_JS(int, helpers_next_size, (), { return Module.talwernHelpers.nextSize(); });
EM_JS(void, helpers_next_into, (std::byte * into), { HEAPU8.set(Module.talwernHelpers.next(), into); });
EM_JS(void, helpers_end, (), { Module.talwernHelpers.end(); });

}  // namespace

bool WebWorkers::available() { return helpers_available() != 0; }

unsigned WebWorkers::begin(std::span<const std::byte> setup, unsigned most) {
    return helpers_begin(setup.data(), setup.size(), most);
}

void WebWorkers::post(std::span<const std::byte> job) { helpers_post(job.data(), job.size()); }

// A negative size means there is no result: the answer is false and the vector keeps its contents.
// A size of 0 is still a result, an empty one.
bool WebWorkers::take(std::vector<std::byte>& result) {
    // Results that came while the program ran are taken without a wait.
    if (helpers_ready() == 0) wait_for_result_();
    // The size is asked first because helpers_next_into() writes straight into the vector's
    // storage, which must already be large enough.
    const int size = helpers_next_size();
    if (size < 0) return false;
    result.resize(static_cast<std::size_t>(size));
    helpers_next_into(result.data());
    return true;
}

void WebWorkers::end() { helpers_end(); }

}  // namespace talwern
