#!/usr/bin/python3
"""A plain FTP server that lacks commands, for the publishing tests (pyftpdlib).

The commands named after the log file are unknown to it (answered "500 ...
not understood") and left out of its FEAT list, as on servers that do not
offer them: REST (so a cut file can only be continued by APPE) or SIZE (so
the size of a remote file cannot be asked). Commands and replies go to the
log file.

  limited_ftp_server.py PORT HOME USER PASSWORD LOG [COMMAND...]
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    port, home, user, password, log = sys.argv[1:6]
    missing = {name.upper() for name in sys.argv[6:]}
    logging.basicConfig(filename=log, level=logging.INFO)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, home, perm="elradfmwMT")

    class LimitedHandler(FTPHandler):
        proto_cmds = {name: value for name, value in FTPHandler.proto_cmds.items()
                      if name not in missing}

    LimitedHandler.authorizer = authorizer
    LimitedHandler.passive_ports = None
    server = FTPServer(("127.0.0.1", int(port)), LimitedHandler)
    server.serve_forever()


if __name__ == "__main__":
    main()
