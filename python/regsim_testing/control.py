"""A client of the control API (HTTP and JSON under /api/v1), on the standard library alone."""
import json
import urllib.error
import urllib.parse
import urllib.request


class ControlError(RuntimeError):
    """A request the API refused: `status` is the HTTP status, the message its sentence."""

    def __init__(self, status, message):
        super().__init__(f"{status}: {message}")
        self.status = status


class ControlClient:
    def __init__(self, base_url, token=None, timeout=10.0):
        self.base_url = base_url.rstrip("/")
        self.token = token
        self.timeout = timeout

    def request(self, method, path, body=None, timeout=None, **query):
        url = self.base_url + path
        query = {k: v for k, v in query.items() if v is not None}
        if query:
            url += "?" + urllib.parse.urlencode(query)
        data = None if body is None else json.dumps(body).encode()
        headers = {"Content-Type": "application/json"} if data is not None else {}
        if self.token:
            headers["Authorization"] = "Bearer " + self.token
        req = urllib.request.Request(url, data=data, method=method, headers=headers)
        try:
            with urllib.request.urlopen(req, timeout=timeout or self.timeout) as answer:
                text = answer.read()
        except urllib.error.HTTPError as error:
            text = error.read().decode(errors="replace")
            try:
                text = json.loads(text).get("error", text)
            except ValueError:
                pass
            raise ControlError(error.code, text) from None
        return json.loads(text) if text else None

    def get(self, path, **query):
        return self.request("GET", path, **query)

    def put(self, path, body, **query):
        return self.request("PUT", path, body, **query)

    def post(self, path, body=None, **query):
        return self.request("POST", path, body if body is not None else {}, **query)


class Table:
    """One table of the emulator, indexed by protocol address (from 0):

        emu.holding[4] = 1234          emu.holding[4:8] = [1, 2, 3, 4]
        emu.holding[4]   -> 1234       emu.holding[4:8] -> [1, 2, 3, 4]
        emu.holding.write(4, [1.5], type="f32")   emu.holding.read(4, 1, type="f32")
    """

    def __init__(self, client, name):
        self._client = client
        self.name = name

    def read(self, start, count=1, type=None):
        return self._client.get("/" + self.name, start=start, count=count, type=type)["values"]

    def write(self, start, values, type=None):
        self._client.put("/" + self.name, {"values": list(values)}, start=start, count=len(values), type=type)

    def __getitem__(self, key):
        if isinstance(key, slice):
            if key.step not in (None, 1) or key.start is None or key.stop is None:
                raise IndexError("give a range as table[first:end]")
            return self.read(key.start, key.stop - key.start)
        return self.read(key, 1)[0]

    def __setitem__(self, key, value):
        if isinstance(key, slice):
            self.write(key.start or 0, list(value))
        else:
            self.write(key, [value])
