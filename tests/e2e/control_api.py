"""A client of the programs' control API (HTTP and JSON under /api/v1), and the URL a
program prints on standard error once its API listens."""
import json
import re
import select
import time
import urllib.error
import urllib.request

URL_LINE = re.compile(r"^(regsim|regrelay): control API on (http://\S+)$")


def control_url(process, deadline=10.0):
    """The URL that `process` (a LoggedProcess) printed on standard error."""
    end = time.monotonic() + deadline
    seen = []
    while time.monotonic() < end:
        ready, _, _ = select.select([process.proc.stderr], [], [], 0.2)
        if ready:
            line = process.proc.stderr.readline()
            if not line:
                break
            seen.append(line)
            match = URL_LINE.match(line.rstrip("\n"))
            if match:
                return match.group(2)
    raise AssertionError(f"no control URL on standard error; got {seen}")


class ControlApi:
    """Requests to the API at `url`; each answers (status, the JSON body)."""

    def __init__(self, url, token=None):
        self.url = url
        self.token = token

    def request(self, method, path, body=None, raw=None, headers=None, timeout=30):
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else b"")
        request = urllib.request.Request(self.url + path, data=data, method=method, headers=headers or {})
        if self.token is not None:
            request.add_header("Authorization", f"Bearer {self.token}")
        try:
            with urllib.request.urlopen(request, timeout=timeout) as answer:
                return answer.status, json.loads(answer.read())
        except urllib.error.HTTPError as refused:
            return refused.code, json.loads(refused.read())

    def get(self, path, **kwargs):
        return self.request("GET", path, **kwargs)

    def put(self, path, body, **kwargs):
        return self.request("PUT", path, body, **kwargs)

    def post(self, path, **kwargs):
        return self.request("POST", path, **kwargs)

    def ok(self, method, path, body=None):
        """The body of a request that must succeed."""
        status, answer = self.request(method, path, body)
        assert status == 200, (method, path, status, answer)
        return answer
