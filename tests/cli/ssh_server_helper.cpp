// The SSH test server and the cutting relay of the publishing tests, built
// into the command-line tests too.
#include "publish/sftp_server_helper.cpp"  // NOLINT(bugprone-suspicious-include)
