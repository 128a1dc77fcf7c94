"""A terminal's FTP server for tests: loopback only, one user, one directory.

Prints "PORT <n>" once it listens. Every command verb it receives is appended to
the command log, one per line with the monotonic time it arrived in seconds (arguments
left out so no password is written).
"""
import argparse
import ipaddress
import os
import socket
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", default=os.environ.get("FTP_PASSWORD"),
                        help="else taken from FTP_PASSWORD, so it shows in no process list")
    parser.add_argument("--command-log", required=True)
    parser.add_argument("--refuse", action="append", default=[],
                        help="command verb answered with 550 (e.g. DELE, RETR)")
    parser.add_argument("--exit-on", action="append", default=[],
                        help="command verb on which the server dies without answering")
    parser.add_argument("--drop-reply", action="append", default=[],
                        help="command verb carried out, then the connection is closed without a reply")
    parser.add_argument("--mute", action="store_true",
                        help="accept connections and never greet")
    args = parser.parse_args()
    if args.password is None:
        parser.error("--password or FTP_PASSWORD is needed")
    return args


def make_handler(args):
    refused = {verb.upper() for verb in args.refuse}
    fatal = {verb.upper() for verb in args.exit_on}
    dropped = {verb.upper() for verb in args.drop_reply}

    class TerminalHandler(FTPHandler):
        def process_command(self, cmd, *rest, **kwargs):
            with open(args.command_log, "a", encoding="ascii") as log:
                log.write(f"{cmd} {time.monotonic():.6f}\n")
            if cmd in fatal:
                os._exit(3)
            if cmd in refused:
                self.respond("550 Not allowed here.")
                return
            if cmd in dropped:
                # The command takes effect, its answer is lost with the connection.
                self.respond = lambda *unused, **unused_too: None
                super().process_command(cmd, *rest, **kwargs)
                self.close()
                return
            super().process_command(cmd, *rest, **kwargs)

        def _on_dtp_connection(self):
            # pyftpdlib 1.5.7 unregisters the connector's old descriptor number again when the
            # session ends; by then that number may belong to a newer client's control connection.
            connector = getattr(self, "_dtp_connector", None)
            if connector is not None:
                connector._fileno = None
            super()._on_dtp_connection()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.dir, perm="elradfmwMT")
    TerminalHandler.authorizer = authorizer
    TerminalHandler.banner = "terminal ready"
    return TerminalHandler


def serve_mute(args):
    """Accepts connections and keeps them open without a word, like a hung terminal."""
    listener = socket.create_server((args.host, args.port))
    print("PORT", listener.getsockname()[1], flush=True)
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)


def main():
    args = parse_args()
    if not ipaddress.ip_address(args.host).is_loopback:
        sys.exit("only loopback addresses")
    if args.mute:
        serve_mute(args)
        return
    server = FTPServer((args.host, args.port), make_handler(args))
    print("PORT", server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
