"""Runs `tovar panel` for a test: starts it, reads the address it prints, sends
requests with or without the token, and stops it with SIGTERM."""

import http.client
import json
import os
import signal
import subprocess
import urllib.parse


class Panel:
    def __init__(self, tovar, *args, env=None):
        self.process = subprocess.Popen(
            [tovar, "panel", *args],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=env,
            text=True,
        )
        line = self.process.stdout.readline()
        if not line.startswith("Tovar panel: http://127.0.0.1:"):
            self.process.kill()
            raise RuntimeError(f"tovar panel printed {line!r}: {self.process.stderr.read()!r}")
        self.url = line.split(": ", 1)[1].strip()
        parts = urllib.parse.urlsplit(self.url)
        self.port = parts.port
        self.token = urllib.parse.parse_qs(parts.query)["token"][0]

    def request(self, method, path, body=None, headers=None, token=True):
        """(status, headers, decoded JSON or text); body: dict (sent as JSON) or bytes."""
        all_headers = {"Content-Type": "application/json"} if isinstance(body, dict) else {}
        if token:
            all_headers["X-Tovar-Token"] = self.token
        all_headers.update(headers or {})
        if isinstance(body, dict):
            body = json.dumps(body).encode()
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request(method, path, body=body, headers=all_headers)
            response = connection.getresponse()
            data = response.read()
        finally:
            connection.close()
        text = data.decode("utf-8")
        try:
            value = json.loads(text)
        except ValueError:
            value = text
        return response.status, dict(response.getheaders()), value

    def ok(self, method, path, body=None):
        status, _, value = self.request(method, path, body)
        if status != 200:
            raise AssertionError(f"{method} {path} {body!r}: {status} {value!r}")
        return value

    def stop(self):
        """SIGTERM; returns (exit code, stdout rest, stderr)."""
        self.process.send_signal(signal.SIGTERM)
        out, err = self.process.communicate(timeout=30)
        return self.process.returncode, out, err

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()


def environment(work):
    """The test's environment: its own session registry and temporary folder."""
    env = dict(os.environ)
    env["TMPDIR"] = work
    env["TOVAR_SESSION_DIR"] = os.path.join(work, "sessions")
    env.pop("TOVAR_TRACE_FILE", None)
    return env
