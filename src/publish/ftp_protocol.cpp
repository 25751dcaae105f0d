/*
 * Splits a host field into an optional scheme and the rest, maps the scheme to an FTP protocol,
 * and derives ports, prefixes and rejection reasons from that protocol. HostKey combines
 * SplitHostScheme and HostWithScheme into a normalized form, so hosts written in different ways
 * compare equal when profiles are matched.
 */
#include "publish/ftp_protocol.h"

#include "platform/case_fold.h"
#include "platform/text_lines.h"

namespace pictavo {

TFtpHostScheme SplitHostScheme(std::string_view host) {
  const std::string text = Trim(std::string(host));
  TFtpHostScheme result;
  const size_t mark = text.find("://");
  if (mark == std::string::npos) {
    result.rest = text;
    return result;
  }
  result.scheme = text.substr(0, mark);
  result.rest = text.substr(mark + 3);
  // The scheme is compared in lower case, so "SFTP" gives Sftp, while any other scheme gives
  // Unknown.
  const std::string lower = LowerAscii(result.scheme);
  if (lower == "ftp") {
    result.protocol = TFtpProtocol::Plain;
  } else if (lower == "ftpes") {
    result.protocol = TFtpProtocol::ExplicitTls;
  } else if (lower == "ftps") {
    result.protocol = TFtpProtocol::ImplicitTls;
  } else if (lower == "sftp") {
    result.protocol = TFtpProtocol::Sftp;
  } else {
    result.protocol = TFtpProtocol::Unknown;
  }
  return result;
}

int DefaultPort(TFtpProtocol protocol) {
  switch (protocol) {
    case TFtpProtocol::ImplicitTls:
      return 990;
    case TFtpProtocol::Sftp:
      return 22;
    default:
      // Plain, ExplicitTls and Unknown all use 21.
      return 21;
  }
}

std::string UnsupportedHostReason(std::string_view host) {
  const TFtpHostScheme split = SplitHostScheme(host);
  // SFTP is accepted for upload but rejected for the FTP client; other hosts get the upload check.
  if (split.protocol == TFtpProtocol::Sftp)
    return "an SFTP (sftp://) host is not reached through the FTP protocol client";
  return UnsupportedUploadHostReason(host);
}

std::string UnsupportedUploadHostReason(std::string_view host) {
  const TFtpHostScheme split = SplitHostScheme(host);
  if (split.protocol == TFtpProtocol::Unknown)
    return "unknown protocol \"" + split.scheme +
           "://\"; the host may begin with ftp://, ftpes://, ftps://, sftp:// or no scheme";
  // An empty string means the host is accepted.
  return "";
}

std::string HostWithScheme(TFtpProtocol protocol, const std::string& host) {
  switch (protocol) {
    case TFtpProtocol::ExplicitTls:
      return "ftpes://" + host;
    case TFtpProtocol::ImplicitTls:
      return "ftps://" + host;
    case TFtpProtocol::Sftp:
      return "sftp://" + host;
    default:
      return host;
  }
}

std::string HostKey(std::string_view host) {
  const TFtpHostScheme split = SplitHostScheme(host);
  std::string rest = split.rest.substr(0, split.rest.find('/'));
  return HostWithScheme(split.protocol, LowerAscii(Trim(rest)));
}

}  // namespace pictavo
