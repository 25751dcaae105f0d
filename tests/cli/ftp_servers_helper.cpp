// The FTP test servers of the publishing tests (a real server, the proxy,
// the silent and the hostile servers), built into the command-line tests too.
#include "publish/ftp_server_helper.cpp"  // NOLINT(bugprone-suspicious-include)
