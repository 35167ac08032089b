#!/usr/bin/python3
"""A mail server for tests: Debian's aiosmtpd on 127.0.0.1:PORT. Each message
is written whole to FOLDER/N.eml (after X-Envelope-From and X-Envelope-To
lines), renamed into place once complete. Prints "ready" once it listens and
runs until SIGTERM.

Usage: smtp_sink.py PORT FOLDER
"""
import os
import signal
import sys
import time

from aiosmtpd.controller import Controller


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.folder, "%d.eml" % self.count)
        with open(path + ".part", "wb") as out:
            out.write(("X-Envelope-From: %s\r\n" % envelope.mail_from).encode())
            for recipient in envelope.rcpt_tos:
                out.write(("X-Envelope-To: %s\r\n" % recipient).encode())
            out.write(envelope.original_content or envelope.content)
        os.rename(path + ".part", path)
        return "250 Message accepted for delivery"


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    controller = Controller(Sink(folder), hostname="127.0.0.1", port=port)
    controller.start()

    def stop(*_):
        controller.stop()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    print("ready", flush=True)
    while True:
        time.sleep(1)


if __name__ == "__main__":
    main()
