#!/usr/bin/python3
"""An FTP server on a loopback address for the upload tests, with the faults a device's server shows.

Prints "PORT <n>" once it listens, and "STOR <name>" when a store begins (both flushed), so that the test
knows where to connect and when a transfer is under way.
"""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def make_certificate(path, host):
    """A self-signed certificate and its key in one PEM file, valid for the loopback address."""
    from OpenSSL import crypto

    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.set_version(2)
    cert.get_subject().CN = host
    cert.set_serial_number(1)
    cert.gmtime_adj_notBefore(-60)
    cert.gmtime_adj_notAfter(24 * 3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.add_extensions([
        crypto.X509Extension(b"subjectAltName", False, ("IP:" + host).encode()),
        crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
    ])
    cert.sign(key, "sha256")
    with open(path, "wb") as out:
        out.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
        out.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--user", default="torvik")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--refuse-rename", action="store_true", help="answer RNFR with 550")
    parser.add_argument("--room", type=int, default=-1, help="bytes a store may take before 452")
    parser.add_argument("--throttle", type=int, default=0, help="bytes per second a store is read at")
    parser.add_argument("--tls", help="a PEM file made here: certificate and key; AUTH TLS then")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    handler = FTPHandler
    if args.tls:
        from pyftpdlib.handlers import TLS_FTPHandler

        make_certificate(args.tls, args.host)
        handler = TLS_FTPHandler
        handler.certfile = args.tls
        handler.tls_control_required = True
        handler.tls_data_required = True

    class Handler(handler):
        def ftp_STOR(self, file, mode="w"):
            print("STOR " + file, flush=True)
            return super().ftp_STOR(file, mode)

        def ftp_RNFR(self, path):
            if args.refuse_rename:
                self.respond("550 Renaming is not allowed here.")
                return
            return super().ftp_RNFR(path)

    base_dtp = ThrottledDTPHandler if args.throttle else DTPHandler

    class Dtp(base_dtp):
        def handle_read(self):
            super().handle_read()
            if 0 <= args.room < self.tot_bytes_received and not self._closed:
                self._resp = ("452 Insufficient storage space in system.", lambda *a: None)
                self.close()

        handle_read_event = handle_read  # the base class calls it by this name

    if args.throttle:
        Dtp.read_limit = args.throttle
        Dtp.ac_in_buffer_size = min(Dtp.ac_in_buffer_size, args.throttle)
    if args.tls:
        from pyftpdlib.handlers import TLS_DTPHandler

        class TlsDtp(TLS_DTPHandler):
            # A client may secure the data connection before it sends its command, as curl does: the
            # handshake goes on, where the base class took the early data for a client that went away.
            def readable(self):
                if self._ssl_accepting or self._ssl_want_read:
                    return True
                if not self.receive and not self._initialized:
                    return False
                return super().readable()

        Handler.dtp_handler = TlsDtp
    else:
        Handler.dtp_handler = Dtp
    Handler.authorizer = authorizer
    Handler.passive_ports = None
    server = FTPServer((args.host, 0), Handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever(timeout=0.1)
    except KeyboardInterrupt:
        pass
    sys.exit(0)


if __name__ == "__main__":
    main()
