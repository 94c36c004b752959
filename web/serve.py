#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Serves the built page (web/dist) on 127.0.0.1 with the headers that make
it cross-origin isolated (COOP same-origin, COEP require-corp), which the
engine's SharedArrayBuffer input needs, and the WebAssembly type for .wasm.
Any other static server works too: the page then adds the headers through a
service worker of its own, on localhost or https.

    python3 web/serve.py [--port 8022] [--bind 127.0.0.1] [DIR]

Port 0 takes a free port; the first line printed names the address."""
import argparse
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".js": "text/javascript", ".mjs": "text/javascript",
                      ".wasm": "application/wasm", ".css": "text/css"}

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if os.environ.get("TAVRILO_SERVE_QUIET") != "1":
            super().log_message(format, *args)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Serves web/dist cross-origin isolated.")
    parser.add_argument("--port", type=int, default=8022)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("dir", nargs="?", default=os.path.join(here, "dist"))
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.dir, "index.html")):
        sys.exit(f"{args.dir} has no index.html: build the page first (node web/build.js)")
    handler = functools.partial(Handler, directory=args.dir)
    with http.server.ThreadingHTTPServer((args.bind, args.port), handler) as server:
        host, port = server.server_address[:2]
        print(f"serving {args.dir} at http://{host}:{port}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
