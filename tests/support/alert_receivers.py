"""An SMTP server (aiosmtpd, with login and optionally STARTTLS) and an HTTP receiver on loopback
for the alert tests. Every mail and every POST becomes one JSON line in --log; the ports are
printed as "SMTP <port>" and "HTTP <port>"."""
import argparse
import email
import email.header
import email.policy
import http.server
import json
import socket
import ssl
import subprocess
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

parser = argparse.ArgumentParser()
parser.add_argument("--host", default="127.0.0.1")
parser.add_argument("--smtp-port", type=int, default=0)
parser.add_argument("--http-port", type=int, default=0)
parser.add_argument("--log", required=True)
parser.add_argument("--user", default="")
parser.add_argument("--password", default="")
parser.add_argument("--starttls-dir", default="", help="make a certificate here and require STARTTLS")
parser.add_argument("--http-status", type=int, default=200)
args = parser.parse_args()

lock = threading.Lock()


def record(entry):
    with lock, open(args.log, "a", encoding="utf-8") as log:
        log.write(json.dumps(entry) + "\n")


def free_port(host):
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]


class MailHandler:
    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        record({
            "kind": "mail",
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "user": session.auth_data or "",
            "tls": session.ssl is not None,
            "subject": str(message["subject"]),
            "body": message.get_content(),
        })
        return "250 OK"


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login.decode() == args.user and auth_data.password.decode() == args.password
    return AuthResult(success=ok, auth_data=auth_data.login.decode() if ok else None)


class HookHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        record({
            "kind": "hook",
            "path": self.path,
            "authorization": self.headers.get("Authorization", ""),
            "content_type": self.headers.get("Content-Type", ""),
            "body": json.loads(body.decode()),
        })
        self.send_response(args.http_status)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *_):
        pass


smtp_options = {}
if args.user:
    smtp_options.update(authenticator=authenticate, auth_required=True, auth_require_tls=bool(args.starttls_dir))
if args.starttls_dir:
    cert = f"{args.starttls_dir}/cert.pem"
    key = f"{args.starttls_dir}/key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                    f"/CN={args.host}", "-addext", f"subjectAltName=IP:{args.host}", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    smtp_options.update(tls_context=context, require_starttls=True)

smtp_port = args.smtp_port or free_port(args.host)
controller = Controller(MailHandler(), hostname=args.host, port=smtp_port, **smtp_options)
controller.start()
http_server = http.server.ThreadingHTTPServer((args.host, args.http_port), HookHandler)
threading.Thread(target=http_server.serve_forever, daemon=True).start()
print(f"SMTP {smtp_port}", flush=True)
print(f"HTTP {http_server.server_address[1]}", flush=True)
try:
    while True:
        time.sleep(3600)
finally:
    controller.stop()
