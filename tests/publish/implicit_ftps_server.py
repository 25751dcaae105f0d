#!/usr/bin/python3
"""An FTP server with implicit TLS for the publishing tests (pyftpdlib).

TLS starts with the first byte of the control connection; the login, PBSZ 0
and PROT P are required before any data connection, and every data
connection must take up the control connection's TLS session again (as
strict servers demand). Commands and replies go to the log file.

  implicit_ftps_server.py PORT HOME CERT KEY USER PASSWORD LOG
"""
import logging
import sys

from OpenSSL._util import lib as _ssl_lib
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


class ReusingDTPHandler(TLS_DTPHandler):
    """Data connections that do not resume the control session are closed."""

    def handle_ssl_established(self):
        if not _ssl_lib.SSL_session_reused(self.socket._ssl):
            logging.info("data connection without TLS session reuse refused")
            self.cmd_channel.respond("522 Data connections must reuse the TLS session")
            self.close()
            return
        super().handle_ssl_established()


class ImplicitTlsHandler(TLS_FTPHandler):
    tls_control_required = True
    tls_data_required = True
    dtp_handler = ReusingDTPHandler
    _greeted = False

    def handle(self):
        # TLS first; the greeting follows the handshake.
        self.secure_connection(self.ssl_context)

    def handle_ssl_established(self):
        if not self._greeted:
            self._greeted = True
            TLS_FTPHandler.handle(self)


def main():
    port, home, cert, key, user, password, log = sys.argv[1:8]
    logging.basicConfig(filename=log, level=logging.INFO)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, home, perm="elradfmwMT")
    ImplicitTlsHandler.authorizer = authorizer
    ImplicitTlsHandler.certfile = cert
    ImplicitTlsHandler.keyfile = key
    ImplicitTlsHandler.passive_ports = None
    server = FTPServer(("127.0.0.1", int(port)), ImplicitTlsHandler)
    server.serve_forever()


if __name__ == "__main__":
    main()
