"""One kemu process in line mode, and a reader thread that sorts its output into replies and
events."""

import collections
import json
import os
import shutil
import subprocess
import threading

# kemu itself writes nothing to standard error but a scene's set-up error; whatever else lands
# there (a sanitizer report, a wrapper's complaint) is kept up to this size, newest last.
_STDERR_KEPT = 64 * 1024


class Error(Exception):
    """Base of every error this package raises."""


class Timeout(Error, TimeoutError):
    """No reply or event came within the time allowed."""


class AgentExited(Error):
    """The agent has exited; `status` is its exit status (negative: killed by that signal) and
    `stderr` what it wrote to standard error."""

    def __init__(self, status, stderr):
        self.status = status
        self.stderr = stderr
        text = f"kemu exited with status {status}"
        if stderr.strip():
            text += ": " + stderr.strip()
        super().__init__(text)


class BinaryNotFound(Error, FileNotFoundError):
    """No kemu binary to start."""


def _source_root():
    """The checkout this package lies in when it runs from a source tree, else None."""
    package = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(os.path.dirname(package)))
    if os.path.isfile(os.path.join(root, "clients", "python", "pyproject.toml")) and os.path.isfile(
        os.path.join(root, "CMakeLists.txt")
    ):
        return root
    return None


def _find_binary(binary, search_path, source_root):
    """The binary given, else kemu on search_path, else the checkout's build/kemu."""
    if binary is not None:
        return os.fspath(binary)
    found = shutil.which("kemu", path=search_path)
    if found:
        return found
    if source_root is None:
        raise BinaryNotFound("no kemu on PATH; put it there or pass Agent(binary=...)")
    built = os.path.join(source_root, "build", "kemu")
    if os.path.isfile(built) and os.access(built, os.X_OK):
        return built
    raise BinaryNotFound(
        f"no kemu on PATH and no {built}; build it, put it on PATH or pass Agent(binary=...)"
    )


class _Pending:
    """A line sent and not answered yet. id None: a line without an id, answered without "re"."""

    __slots__ = ("id", "reply", "done", "abandoned")

    def __init__(self, message_id):
        self.id = message_id
        self.reply = None
        self.done = False
        self.abandoned = False  # its caller gave up waiting; the reply is still taken off the line


class Agent:
    """kemu in line mode.

    binary: the program to start (default: kemu on PATH, else build/kemu of the checkout this
    package runs from); env: variables added to the inherited environment (KEMU_SCENE, ...);
    args: extra command-line arguments (kemu reads a first argument as a one-shot request).
    Use it from one thread; a reader thread of its own takes the agent's output.
    """

    def __init__(self, binary=None, env=None, args=()):
        environment = dict(os.environ)
        environment.update(env or {})
        self.binary = _find_binary(binary, environment.get("PATH"), _source_root())
        #: Called with each request (a dict, "id" included) just before it is written.
        self.on_send = None
        try:
            self._proc = subprocess.Popen(
                [self.binary, *args],
                stdin=subprocess.PIPE,
                stdout=subprocess.PIPE,
                stderr=subprocess.PIPE,
                env=environment,
            )
        except OSError as problem:
            reason = problem.strerror or problem
            raise BinaryNotFound(f"cannot start {self.binary}: {reason}") from None
        self._changed = threading.Condition()  # guards _pending, _events and _exit
        self._send_lock = threading.Lock()  # keeps ids, _pending and the input in one order
        self._pending = collections.deque()
        self._events = collections.deque()
        self._exit = None  # (status, stderr) once the agent's output has ended and it has exited
        self._next_id = 1
        self._stderr = bytearray()
        self._stderr_reader = threading.Thread(target=self._drain_stderr, daemon=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._stderr_reader.start()
        self._reader.start()

    @property
    def pid(self):
        """The agent's process id."""
        return self._proc.pid

    def request(self, cmd, timeout=30, **keys):
        """Sends {"cmd": cmd, "id": <fresh>, **keys} and returns its reply (a dict without "re").

        Raises Timeout when no reply comes within timeout seconds (None: no limit), and
        AgentExited when the agent exits first.
        """
        if "id" in keys:
            raise TypeError("request() chooses the id itself")
        with self._send_lock:
            message = {"cmd": cmd, "id": self._next_id, **keys}
            line = (json.dumps(message) + "\n").encode("utf-8")
            self._next_id += 1
            if self.on_send is not None:
                self.on_send(message)
            pending = self._send(line, message["id"])
        return self._wait(pending, timeout, f"no reply to {cmd!r}")

    def next_event(self, timeout=None):
        """Returns the next "notif" or "gone" event (a dict), in the order the agent wrote them.

        Raises Timeout when none comes within timeout seconds (None: no limit; 0: only one
        already received), and AgentExited once the agent has exited and every event was taken.
        """
        with self._changed:
            self._changed.wait_for(lambda: self._events or self._exit is not None, timeout)
            if self._events:
                return self._events.popleft()
            if self._exit is not None:
                raise AgentExited(*self._exit)
        raise Timeout(f"no event within {timeout} s")

    def close(self, timeout=30):
        """Ends the agent's input and waits for it to exit; returns its exit status.

        An agent still running after timeout seconds is killed, and Timeout raised.
        """
        with self._send_lock:
            try:
                self._proc.stdin.close()
            except OSError:
                pass  # a broken pipe: the agent has gone already
        try:
            self._proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            text = f"kemu was still running {timeout} s after its input ended; killed it"
            raise Timeout(text) from None
        self._finish()
        return self._proc.returncode

    def kill(self):
        """Kills the agent at once; returns its exit status."""
        if self._proc.poll() is None:
            self._proc.kill()
        self._proc.wait()
        self._finish()
        return self._proc.returncode

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is None:
            self.close()
            return
        try:
            self.close()
        except Error:
            pass  # the error already on its way out says more

    def _send_raw(self, data):
        """Writes data as it is (one line, newline included) and returns its _Pending, for _wait.

        For lines request() cannot make, such as one the agent cannot read.
        """
        with self._send_lock:
            return self._send(data, None)

    def _send(self, line, message_id):
        # The caller holds _send_lock, so the waiting list has the input's order.
        pending = _Pending(message_id)
        with self._changed:
            if self._exit is not None:
                raise AgentExited(*self._exit)
            self._pending.append(pending)
        try:
            self._proc.stdin.write(line)
            self._proc.stdin.flush()
        except (OSError, ValueError):  # a broken pipe, or the input closed by close()
            with self._changed:
                self._pending.remove(pending)
            raise self._exited_error() from None
        return pending

    def _wait(self, pending, timeout, what):
        with self._changed:
            self._changed.wait_for(lambda: pending.done or self._exit is not None, timeout)
            if pending.done:
                return pending.reply
            if self._exit is not None:
                raise AgentExited(*self._exit)
            pending.abandoned = True
        raise Timeout(f"{what} within {timeout} s")

    def _finish(self):
        # The agent has exited: once the reader has taken the rest of its output, free the pipes.
        self._reader.join()
        with self._send_lock:
            for pipe in (self._proc.stdin, self._proc.stdout, self._proc.stderr):
                try:
                    pipe.close()
                except OSError:
                    pass  # the input's last flush on a broken pipe; it is closed all the same

    def _exited_error(self):
        # Input fails first, output ends a moment later; the exit status comes with the end.
        self._reader.join(10)
        with self._changed:
            if self._exit is not None:
                return AgentExited(*self._exit)
        return Error("kemu no longer reads its input")

    def _read(self):
        for raw in self._proc.stdout:
            try:
                message = json.loads(raw.decode("utf-8", "replace"))
            except ValueError:
                continue  # kemu writes only JSON lines; anything else is no reply to anyone
            if not isinstance(message, dict):
                continue
            with self._changed:
                if "ev" in message:
                    self._events.append(message)
                else:
                    self._answer(message)
                self._changed.notify_all()
        self._stderr_reader.join()
        status = self._proc.wait()
        with self._changed:
            self._exit = (status, self._stderr.decode("utf-8", "replace"))
            self._changed.notify_all()

    def _answer(self, reply):
        # Replies leave the agent one at a time, in the order of the lines they answer.
        if "re" not in reply:
            # The answer to a line the agent could not read: it belongs to the oldest one waiting.
            if self._pending:
                self._settle(self._pending.popleft(), reply)
            return
        re = reply.pop("re")
        waiting = list(self._pending)
        for index, pending in enumerate(waiting):
            if pending.id is not None and pending.id == re and not isinstance(re, bool):
                # Lines older than this one will get no reply any more: forget those given up.
                older = [p for p in waiting[:index] if not p.abandoned]
                self._pending = collections.deque(older + waiting[index + 1 :])
                self._settle(pending, reply)
                return

    @staticmethod
    def _settle(pending, reply):
        if not pending.abandoned:
            pending.reply = reply
            pending.done = True

    def _drain_stderr(self):
        while True:
            chunk = self._proc.stderr.read1(65536)
            if not chunk:
                return
            self._stderr += chunk
            del self._stderr[:-_STDERR_KEPT]
