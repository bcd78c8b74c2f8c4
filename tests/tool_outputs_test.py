#!/usr/bin/env python3
"""Where the tool's output goes: one table of cases for every build of it.

tool_outputs_test.py GOLDEN TOOL...: runs `TOOL... record` of the first
recording of GOLDEN (tests/golden/recordings.txt) into each kind of output
the tool knows (standard output into a pipe and a file, /dev/stdout and its
kin, a FIFO with a reader, a new file, a replaced file, a link) and compares
the bytes that arrive with the line's SHA-256; then what must be refused or
fail (a closed standard output, the running program, a descriptor open for
reading only, a read-only file, a folder, a terminal by any name) against
the lines the tool says. TOOL is the native tool, or node and the web build's
script: the same table holds for both. Exit status 0 when all of it holds.
"""
import fcntl
import hashlib
import os
import pty
import select
import shlex
import socket
import stat
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

GOLDEN = sys.argv[1] if len(sys.argv) > 1 else ''
TOOL = sys.argv[2:]
UNDER_NODE = TOOL[-1:] != [] and TOOL[-1].endswith('.js')
BOUND = 120  # seconds any one run may take on a loaded machine
# An ordinary user's run, where the test runs as root (who may write anything).
AS_USER = ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups'] if os.geteuid() == 0 else []


def first_recording():
    with open(GOLDEN) as f:
        for line in f:
            if line.split() and not line.startswith('#'):
                program, passes, every, size, digest = line.split()
                return ['record', program, '--passes', passes, '--every', every, '--size', size, '--quiet'], digest
    raise ValueError(f'no recording in {GOLDEN}')


RECORD, DIGEST = first_recording() if GOLDEN else ([], '')


def sha(data):
    return hashlib.sha256(data).hexdigest()


def shell(command, tool=None, **options):
    """Runs `exec TOOL COMMAND` in sh (so the tool is the process ended on a
    timeout), the shell's redirections in COMMAND."""
    words = shlex.join(tool or TOOL)
    return subprocess.run(['/bin/sh', '-c', f'exec {words} {command}'], capture_output=True, timeout=BOUND, **options)


def record(output):
    return shlex.join(RECORD + ['--output', output])


class Outputs(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='orbits-outputs-')
        self.addCleanup(subprocess.run, ['rm', '-rf', self.folder])

    def path(self, name):
        return os.path.join(self.folder, name)

    def read(self, name):
        with open(self.path(name), 'rb') as f:
            return f.read()

    def listing(self):
        return sorted(os.listdir(self.folder))

    # Each kind of output gets the recording's bytes, and the output stays
    # what it was (a FIFO a FIFO, a link a link).
    def test_every_kind_of_output_gets_the_bytes(self):
        cases = [  # what, the shell's command after the tool's words, where the bytes arrive
            ('- into a pipe', record('-'), 'stdout'),
            ('- into a file', record('-') + ' >out', 'out'),
            ('/dev/stdout into a pipe', record('/dev/stdout'), 'stdout'),
            ('/dev/fd/1 into a pipe', record('/dev/fd/1'), 'stdout'),
            ('/proc/self/fd/1 into a pipe', record('/proc/self/fd/1'), 'stdout'),
            ('/dev/stderr into a pipe', record('/dev/stderr'), 'stderr'),
            ('/dev/stdout into a file', record('/dev/stdout') + ' >out', 'out'),
            ('a new file', record('out'), 'out'),
        ]
        for what, command, where in cases:
            with self.subTest(what):
                run = shell(command, cwd=self.folder)
                self.assertEqual(run.returncode, 0, run.stderr)
                data = run.stdout if where == 'stdout' else run.stderr if where == 'stderr' else self.read(where)
                self.assertEqual(sha(data), DIGEST, f'{len(data)} bytes')
                self.assertEqual(self.listing(), ['out'] if where == 'out' else [])
                if where == 'out':
                    os.unlink(self.path('out'))

    def test_a_descriptor_opened_for_appending_is_appended_to(self):
        with open(self.path('log'), 'wb') as f:
            f.write(b'kept\n')
        run = shell(record('/dev/stdout') + ' >>log', cwd=self.folder)
        self.assertEqual(run.returncode, 0, run.stderr)
        data = self.read('log')
        self.assertEqual(data[:5], b'kept\n')
        self.assertEqual(sha(data[5:]), DIGEST)

    # A FIFO is written where it stands: its reader gets the bytes, and it
    # stays a FIFO. The test holds a write end of its own too, so that the
    # reader waits for the tool's bytes rather than finding the FIFO empty.
    def test_a_fifo_is_written_in_place(self):
        fifo = self.path('fifo')
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        own = os.open(fifo, os.O_WRONLY)
        os.set_blocking(reader, True)
        received = []

        def read_all():
            while chunk := os.read(reader, 65536):
                received.append(chunk)

        thread = threading.Thread(target=read_all, daemon=True)
        thread.start()
        try:
            run = shell(record('fifo'), cwd=self.folder)
        finally:
            os.close(own)
            thread.join(BOUND)
            os.close(reader)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertFalse(thread.is_alive())
        self.assertEqual(sha(b''.join(received)), DIGEST)
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
        self.assertEqual(self.listing(), ['fifo'])

    # A replaced file keeps its permission bits, reached through a link or
    # not, and the link stays a link; a new file has those the umask leaves.
    def test_a_replaced_file_keeps_its_mode(self):
        for mode, name in [(0o604, 'picture.gif'), (0o640, 'link.gif')]:
            with self.subTest(f'{mode:o} through {name}'):
                with open(self.path('picture.gif'), 'wb') as f:
                    f.write(b'old')
                os.chmod(self.path('picture.gif'), mode)
                if name == 'link.gif':
                    os.symlink('picture.gif', self.path('link.gif'))
                run = shell(record(name), cwd=self.folder)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(stat.S_IMODE(os.stat(self.path('picture.gif')).st_mode), mode)
                self.assertEqual(sha(self.read('picture.gif')), DIGEST)
                self.assertEqual(os.path.islink(self.path('link.gif')), name == 'link.gif')
                self.assertEqual(self.listing(), sorted({'picture.gif', name}))
        run = shell(record('new.gif'), cwd=self.folder, umask=0o027)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(self.path('new.gif')).st_mode), 0o640)

    # A file that a plain write may change but that cannot be replaced (its
    # folder is not the user's to change) is written over where it is, the
    # same file, and cut to its new length.
    def test_a_file_that_cannot_be_replaced_is_written_over(self):
        if os.geteuid() != 0:
            self.skipTest('needs root, to make a folder that another user cannot change')
        with open(self.path('picture.gif'), 'wb') as f:
            f.write(b'old' * 100000)
        os.chmod(self.path('picture.gif'), 0o666)
        os.chmod(self.folder, 0o755)
        inode = os.stat(self.path('picture.gif')).st_ino
        run = shell(record('picture.gif'), tool=AS_USER + TOOL, cwd=self.folder)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(sha(self.read('picture.gif')), DIGEST)
        self.assertEqual(os.stat(self.path('picture.gif')).st_ino, inode)
        self.assertEqual(self.listing(), ['picture.gif'])

    # Standard output closed when the tool starts: its data has nowhere to
    # go, a failure in one line. One the shell opened on /dev/null is not.
    def test_a_closed_standard_output_is_a_failure(self):
        cases = [  # the command, what it says
            ('list', 'orbits: cannot write standard output: Bad file descriptor\n'),
            ('trace orbit2d-a --steps 5', 'orbits: cannot write standard output: Bad file descriptor\n'),
            (record('-'), "orbits: cannot write '-': Bad file descriptor\n"),
            (record('/dev/stdout'), "orbits: cannot write '/dev/stdout': Bad file descriptor\n"),
        ]
        for command, said in cases:
            with self.subTest(command):
                run = shell(command + ' >&-', cwd=self.folder)
                self.assertEqual((run.returncode, run.stderr.decode()), (1, said))
                run = shell(command + ' >/dev/null', cwd=self.folder)
                self.assertEqual((run.returncode, run.stderr.decode()), (0, ''))
        self.assertEqual(self.listing(), [])

    # What a plain write would refuse is refused at once, with the reason,
    # and the file is left as it was.
    def test_what_a_plain_write_would_refuse_is_refused(self):
        program = TOOL[-1]  # the native tool, or the script node runs
        with open(program, 'rb') as f:
            program_bytes = f.read()
        copy = self.path(os.path.basename(program))
        with open(copy, 'wb') as f:
            f.write(program_bytes)
        os.chmod(copy, 0o755)
        run = shell(record(copy), tool=TOOL[:-1] + [copy], cwd=self.folder)
        self.assertEqual((run.returncode, run.stderr.decode()), (1, f"orbits: cannot write '{copy}': Text file busy\n"))
        self.assertEqual(self.read(os.path.basename(program)), program_bytes)

        run = shell(record('/dev/fd/3') + ' 3</dev/null', cwd=self.folder)
        self.assertEqual((run.returncode, run.stderr.decode()),
                         (1, "orbits: cannot write '/dev/fd/3': it is open for reading only\n"))
        os.mkdir(self.path('folder'))
        run = shell(record('folder'), cwd=self.folder)
        self.assertEqual((run.returncode, run.stderr.decode()), (1, "orbits: cannot write 'folder': Is a directory\n"))

        with open(self.path('read-only.gif'), 'wb') as f:
            f.write(b'old')
        os.chmod(self.path('read-only.gif'), 0o444)
        os.chmod(self.folder, 0o777)
        run = shell(record('read-only.gif'), tool=AS_USER + TOOL, cwd=self.folder)
        self.assertEqual((run.returncode, run.stderr.decode()),
                         (1, "orbits: cannot write 'read-only.gif': Permission denied\n"))
        self.assertEqual(self.read('read-only.gif'), b'old')
        self.assertEqual(self.listing(), sorted([os.path.basename(program), 'folder', 'read-only.gif']))

    # A terminal takes no picture, whatever name it goes by: the tool runs
    # on a terminal of its own (a pseudo-terminal it has as its controlling
    # one), and nothing of a picture reaches it.
    def test_a_terminal_is_refused(self):
        for name in ['-', '/dev/stdout', '/dev/tty']:
            with self.subTest(name):
                master, terminal = pty.openpty()
                try:
                    run = subprocess.run(TOOL + RECORD + ['--output', name], stdin=terminal, stdout=terminal,
                                         stderr=subprocess.PIPE, cwd=self.folder, timeout=BOUND,
                                         start_new_session=True,
                                         preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
                    # What the tool wrote there comes out ahead of a mark
                    # written after it ended.
                    os.write(terminal, b'<end>')
                    shown = b''
                    deadline = time.monotonic() + BOUND
                    while b'<end>' not in shown and select.select([master], [], [], deadline - time.monotonic())[0]:
                        shown += os.read(master, 65536)
                finally:
                    os.close(terminal)
                    os.close(master)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(b'terminal', run.stderr)
                self.assertEqual(shown, b'<end>')
        self.assertEqual(self.listing(), [])

    # A socket is connected to and written; node has no way to connect from
    # the module's synchronous run, so under node opening it fails as a plain
    # open does.
    def test_a_socket(self):
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(self.path('socket'))
        listener.listen(1)
        if UNDER_NODE:
            run = shell(record('socket'), cwd=self.folder)
            listener.close()
            self.assertEqual((run.returncode, run.stderr.decode()),
                             (1, "orbits: cannot write 'socket': No such device or address\n"))
            return
        listener.settimeout(BOUND)
        received = []

        def accept():
            with listener.accept()[0] as connection:
                while chunk := connection.recv(65536):
                    received.append(chunk)

        thread = threading.Thread(target=accept, daemon=True)
        thread.start()
        run = shell(record('socket'), cwd=self.folder)
        thread.join(BOUND)
        listener.close()
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(sha(b''.join(received)), DIGEST)

if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1], verbosity=2)
