// Upload host texts and certificate fingerprints (command line, profiles,
// resume logs): the scheme reader, the host key and the fingerprint reader
// take any bytes without crashing, and what they give keeps its form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "publish/ftp_protocol.h"
#include "publish/ftp_socket.h"
#include "publish/tls_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictavo;
  if (size > 1 << 14) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const TFtpHostScheme split = SplitHostScheme(text);
  const int port = DefaultPort(split.protocol);
  if (port != 21 && port != 22 && port != 990) std::abort();
  if (split.rest.size() > text.size()) std::abort();
  // The key is stable: the key of a key is itself.
  const std::string key = HostKey(text);
  if (HostKey(key) != key) std::abort();
  (void)UnsupportedHostReason(text);
  if (auto host = ParseHostPort(split.rest, port)) {
    if (host->host.empty() || host->port < 1 || host->port > 65535) std::abort();
  }
  if (auto fingerprint = NormalizeFingerprint(text)) {
    // 32 bytes as "AB:" pairs, and reading it again gives it back.
    if (fingerprint->size() != 95 || NormalizeFingerprint(*fingerprint) != fingerprint)
      std::abort();
  }
  return 0;
}
