#pragma once
// The protocol of an upload host, chosen by the scheme in front of its name:
// "ftp://" or none is plain FTP (port 21), "ftpes://" FTP with explicit TLS
// (AUTH TLS on port 21), "ftps://" FTP with implicit TLS (TLS from the first
// byte, port 990), "sftp://" the SSH file transfer protocol (port 22, not
// supported yet). The scheme is compared without regard to case and kept in
// the host text wherever the host is stored (profiles, resume logs), so a
// resumed upload uses the same protocol.
#include <string>
#include <string_view>

namespace pictavo {

enum class TFtpProtocol { Plain, ExplicitTls, ImplicitTls, Sftp, Unknown };

struct TFtpHostScheme {
  TFtpProtocol protocol = TFtpProtocol::Plain;
  std::string scheme;  // "ftpes" ... as written, "" for a bare host
  std::string rest;    // the host text after "://" (host, port, path)
};

// Splits "scheme://rest"; a text without "://" is a bare host (plain FTP).
// Blanks around the text are ignored.
TFtpHostScheme SplitHostScheme(std::string_view host);

// 21 for plain FTP and explicit TLS, 990 for implicit TLS, 22 for SFTP.
int DefaultPort(TFtpProtocol protocol);

// True for ftpes:// and ftps://.
inline bool UsesTls(TFtpProtocol protocol) {
  return protocol == TFtpProtocol::ExplicitTls || protocol == TFtpProtocol::ImplicitTls;
}

// Why the FTP protocol client cannot connect to a host ("" when it can): an
// SFTP host is reached through the SFTP session instead, and an unknown
// scheme is named.
std::string UnsupportedHostReason(std::string_view host);

// Why a host cannot be uploaded to ("" when it can): an unknown scheme is
// named (every known scheme, SFTP included, can be uploaded to).
std::string UnsupportedUploadHostReason(std::string_view host);

// The host with its secure scheme kept ("ftpes://", "ftps://", "sftp://", as lower
// case) and a plain "ftp://" dropped: what a transfer line stores.
std::string HostWithScheme(TFtpProtocol protocol, const std::string& host);

// The host as profiles and transfer lines are matched: a secure scheme kept
// (lower case), a plain "ftp://" and any path after the host dropped, the
// name lower-cased. "FTPES://Example.com/www" gives "ftpes://example.com".
std::string HostKey(std::string_view host);

}  // namespace pictavo
