#!/usr/bin/env python3
"""Runs the command blocks of the README and doc/*.md as a newcomer would.

Every fenced block whose language is sh, bash or shell is a command block. It
runs, in a copy of the tree made for this check (the files git tracks or
would track, as they are in the working tree), with `bash -euo pipefail`,
standard input /dev/null, HOME a scratch directory and the qrib program on
PATH, and must end with status 0. A fence with no language is an error (say
text, json, ... for a block that is not commands). An HTML comment on the
line right before the fence says how a block is checked when it is not run
at the top of the tree copy:

  <!-- check: node -->          run in a fresh copy of examples/ (a node's
                                door directory)
  <!-- check: pty STEP... -->   run under a pseudo-terminal with a scripted
                                keyboard: `expect TEXT` waits for TEXT on
                                the screen (escape sequences and blanks
                                ignored), `send TEXT` types it (\\r, \\e, \\xHH);
                                the block must then end with status 0
  <!-- check: ci -->            not run here: every line of it is a line of
                                .ci/run, which runs it (checked)
  <!-- check: bbs REASON -->    not run: needs a BBS (its drop file, a door
                                running on a node)
  <!-- check: root REASON -->   not run: changes the machine as root
  <!-- check: network REASON -->, <!-- check: interactive REASON -->,
  <!-- check: slow REASON -->   not run, for the reason given

    scripts/check-doc-commands.py [--qrib PROGRAM] [--tree DIR] [FILE.md...]

Without FILEs: README.md and doc/*.md of the tree (default: this script's
tree). Without --qrib the program is built first (without the tests). Run
as root, the check runs the blocks twice, as root and then as nobody in a
copy of the tree of nobody's own (--root-only: once). Prints one line per
block and fails when any block fails; a link to a file or a heading of these
pages that is not there, an indented code block and a malformed marker fail
it too.
"""

import argparse
import fcntl
import os
import pty
import pwd
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

COMMAND_LANGUAGES = {"sh", "bash", "shell"}
SKIPPED_KINDS = {"bbs", "root", "network", "interactive", "slow"}
RUN_KINDS = {"here", "node", "pty", "ci"}
BLOCK_TIMEOUT = 600
STEP_TIMEOUT = 180
# The user the blocks run as a second time when the check runs as root.
UNPRIVILEGED = "nobody"
MARKER = re.compile(r"^\s*<!--\s*check:\s*(.*?)\s*-->\s*$")
FENCE = re.compile(r"^(\s*)(```+|~~~+)\s*([^\s`]*)")
INDENTED = re.compile(r"^(    |\t)\s*\S")
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
ANCHOR = re.compile(r"<a id=\"([^\"]+)\"")


def slug(heading):
    """The anchor a heading gets on GitHub."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def outside_code(path):
    """The lines of a Markdown file that are not in a fenced block, with their numbers."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    fence = None
    for number, line in enumerate(lines, 1):
        opened = FENCE.match(line)
        if fence is None and opened:
            fence = opened.group(2)
        elif fence is not None and line.strip().startswith(fence):
            fence = None
        elif fence is None:
            yield number, line


def anchors(path):
    found = set()
    for _, line in outside_code(path):
        heading = re.match(r"^#{1,6}\s+(.*)$", line)
        if heading:
            found.add(slug(heading.group(1)))
        found.update(ANCHOR.findall(line))
    return found


def link_problems(path, shown):
    """Links to files or headings of these pages that are not there."""
    problems = []
    for number, line in outside_code(path):
        for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
            if re.match(r"^[a-z]+:", target):
                continue  # a web address: not checked
            file_part, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            if not os.path.exists(linked):
                problems.append(f"{shown}:{number}: a link to {file_part}, which is not there")
            elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
                problems.append(f"{shown}:{number}: a link to #{anchor}, a heading {file_part or shown} does not have")
    return problems


class Block:
    def __init__(self, path, line, language, kind, argument, text):
        self.path, self.line, self.language = path, line, language
        self.kind, self.argument, self.text = kind, argument, text

    def where(self):
        return f"{self.path}:{self.line}"


def parse(path, shown):
    """The fenced blocks of a Markdown file, and the problems of its markers."""
    blocks, problems = [], []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    in_list = False
    while i < len(lines):
        fence = FENCE.match(lines[i])
        if not fence:
            if re.match(r"^\s*([-*+]|[0-9]+\.)\s", lines[i]):
                in_list = True
            elif not lines[i].strip() == "" and not lines[i].startswith(" "):
                in_list = False
            if (not in_list and INDENTED.match(lines[i]) and i > 0 and lines[i - 1].strip() == ""):
                problems.append(f"{shown}:{i + 1}: an indented code block (fence it, with its language)")
            if MARKER.match(lines[i]) and not (i + 1 < len(lines) and FENCE.match(lines[i + 1])):
                problems.append(f"{shown}:{i + 1}: a check marker not right before a fence")
            i += 1
            continue
        indent, mark, language = fence.group(1), fence.group(2), fence.group(3).lower()
        start = i
        body = []
        i += 1
        while i < len(lines) and not lines[i].strip().startswith(mark):
            body.append(lines[i][len(indent):] if lines[i].startswith(indent) else lines[i].lstrip())
            i += 1
        i += 1
        marker = MARKER.match(lines[start - 1]) if start > 0 else None
        kind, argument = "here", ""
        if marker:
            kind, _, argument = marker.group(1).partition(" ")
            argument = argument.strip()
        if not language:
            problems.append(f"{shown}:{start + 1}: a fence with no language (sh for commands, text or json for others)")
            continue
        if language not in COMMAND_LANGUAGES:
            if marker:
                problems.append(f"{shown}:{start + 1}: a check marker on a {language} block, which is not run")
            continue
        if kind not in RUN_KINDS | SKIPPED_KINDS:
            problems.append(f"{shown}:{start + 1}: unknown check kind '{kind}'")
            continue
        if kind in SKIPPED_KINDS and not argument:
            problems.append(f"{shown}:{start + 1}: 'check: {kind}' needs a reason")
            continue
        blocks.append(Block(shown, start + 1, language, kind, argument, "\n".join(body) + "\n"))
    return blocks, problems


def copy_tree(source, target):
    """The tracked and untracked-but-not-ignored files, as they are now."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            check=True, capture_output=True).stdout.split(b"\0")
    os.makedirs(target)
    for name in listed:
        if not name:
            continue
        relative = name.decode()
        origin = os.path.join(source, relative)
        if not os.path.lexists(origin):
            continue  # deleted in the working tree
        destination = os.path.join(target, relative)
        os.makedirs(os.path.dirname(destination), exist_ok=True)
        if os.path.islink(origin):
            os.symlink(os.readlink(origin), destination)
        else:
            shutil.copy2(origin, destination)


def decode_keys(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def visible(data):
    """What a screen shows of output, for matching: no escape sequences, no blanks."""
    text = re.sub(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b[@-Z\\-_]", b"", data)
    return re.sub(rb"[\s\x00-\x1f]", b"", text)


def run_pty(command, cwd, env, steps, become):
    """Runs bash -c command under a pseudo-terminal of 80 x 25, following the steps."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            become()
            os.chdir(cwd)
            os.execvpe("bash", ["bash", "-euo", "pipefail", "-c", command], env)
        finally:
            os._exit(127)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    output = bytearray()
    deadline = time.monotonic() + BLOCK_TIMEOUT
    seen = 0

    def read_some(timeout):
        ready, _, _ = select.select([fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(fd, 65536)
        except OSError:
            return False
        if not data:
            return False
        output.extend(data)
        return True

    failure = None
    for step, text in steps:
        if step == "send":
            os.write(fd, decode_keys(text))
            seen = len(output)
            continue
        wanted = visible(text.encode())
        step_deadline = min(deadline, time.monotonic() + STEP_TIMEOUT)
        while failure is None and wanted not in visible(bytes(output[seen:])):
            if time.monotonic() > step_deadline or not read_some(1.0):
                failure = f"never showed {text!r}"
        if failure:
            break
    while failure is None:
        if time.monotonic() > deadline:
            failure = f"still running after {BLOCK_TIMEOUT} s"
        elif not read_some(1.0):
            break
    if failure is not None:
        os.kill(pid, signal.SIGKILL)
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    if failure is None and os.waitstatus_to_exitcode(status) != 0:
        failure = f"exit status {os.waitstatus_to_exitcode(status)}"
    return failure or "", bytes(output)


def pty_steps(argument):
    words = shlex.split(argument)
    if len(words) % 2 != 0 or any(w not in ("expect", "send") for w in words[0::2]):
        raise ValueError("pty steps are pairs: expect TEXT or send TEXT")
    return list(zip(words[0::2], words[1::2]))


def ci_lines(tree):
    with open(os.path.join(tree, ".ci", "run"), encoding="utf-8") as f:
        return {line.strip() for line in f}


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description="Runs the command blocks of the README and doc/.")
    parser.add_argument("--qrib", help="the qrib program to put on PATH (else it is built in the copy)")
    parser.add_argument("--tree", default=here, help="the source tree (default: this script's)")
    parser.add_argument("--root-only", action="store_true", help="as root, run the blocks as root only")
    parser.add_argument("files", nargs="*", help="Markdown files (default: README.md and doc/*.md of the tree)")
    options = parser.parse_args()
    tree = os.path.abspath(options.tree)
    files = options.files or ["README.md"] + sorted(
        os.path.join("doc", n) for n in os.listdir(os.path.join(tree, "doc")) if n.endswith(".md"))

    all_blocks, problems = [], []
    for name in files:
        path = name if os.path.isabs(name) else os.path.join(tree, name)
        blocks, found = parse(path, name)
        found += link_problems(path, name)
        all_blocks += blocks
        problems += found
    for block in all_blocks:
        if block.kind == "pty":
            try:
                pty_steps(block.argument)
            except ValueError as error:
                problems.append(f"{block.where()}: {error}")
    if problems:
        for problem in problems:
            print(f"FAIL {problem}")
        return 1

    scratch = tempfile.mkdtemp(prefix="qrib-doc-check.")
    os.chmod(scratch, 0o755)
    failed = 0
    try:
        qrib = options.qrib
        if qrib is None and any(b.kind in ("here", "node", "pty") for b in all_blocks):
            print("building the program for the blocks that run qrib ...", flush=True)
            source = os.path.join(scratch, "source")
            copy_tree(tree, source)
            build = os.path.join(scratch, "build-qrib")
            subprocess.run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                            "-DQRIB_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["cmake", "--build", build, "--target", "qrib"], check=True, stdout=subprocess.DEVNULL)
            qrib = os.path.join(build, "app", "qrib")
        bin_dir = os.path.join(scratch, "bin")
        os.makedirs(bin_dir)
        if qrib is not None:
            # A copy, not a link: the program given may lie in a tree that
            # the user who is not root cannot enter (a clone in mktemp -d).
            shutil.copy2(qrib, os.path.join(bin_dir, "qrib"))
            os.chmod(os.path.join(bin_dir, "qrib"), 0o755)
        # Root runs every block twice: as root and as a user who is not.
        users = [None]
        if os.geteuid() == 0 and not options.root_only:
            try:
                pwd.getpwnam(UNPRIVILEGED)
                users.append(UNPRIVILEGED)
            except KeyError:
                print(f"note: no user {UNPRIVILEGED}: the blocks run as root only")
        for user in users:
            if len(users) > 1:
                print(f"== as {user or 'root'}", flush=True)
            failed += run_blocks(all_blocks, tree, os.path.join(scratch, user or "root"), bin_dir, user)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{len(all_blocks)} command blocks, {failed} failed")
    return 1 if failed else 0


def run_blocks(all_blocks, tree, place, bin_dir, user):
    """Runs the blocks in a copy of the tree at place, as user (None: this one); the failures."""
    os.makedirs(place)
    copy = os.path.join(place, "tree")
    copy_tree(tree, copy)
    home = os.path.join(place, "home")
    os.makedirs(home)
    account = pwd.getpwnam(user) if user else None
    if account:
        for top, dirs, names in os.walk(place):
            for name in [top] + [os.path.join(top, n) for n in dirs + names]:
                os.lchown(name, account.pw_uid, account.pw_gid)
    env = dict(os.environ, HOME=home, TERM="xterm", LC_ALL="C.UTF-8")
    env.pop("CI", None)
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
    if account:
        env.update(USER=user, LOGNAME=user)

    def become():
        if account:
            os.setgroups([])
            os.setgid(account.pw_gid)
            os.setuid(account.pw_uid)

    ci = ci_lines(copy)
    failed = 0
    node_count = 0
    for block in all_blocks:
        label = f"{block.where()} [{block.kind}]"
        if block.kind in SKIPPED_KINDS:
            print(f"skip {label}: {block.argument}")
            continue
        if block.kind == "ci":
            missing = [line.strip() for line in block.text.split("\n")
                       if line.strip() and not line.strip().startswith("#") and line.split("#")[0].strip() not in ci]
            if missing:
                failed += 1
                print(f"FAIL {label}: not run by .ci/run: {'; '.join(missing)}")
            else:
                print(f"ok   {label}: .ci/run runs it")
            continue
        cwd = copy
        if block.kind == "node":
            node_count += 1
            cwd = os.path.join(place, f"node{node_count}")
            shutil.copytree(os.path.join(copy, "examples"), cwd, symlinks=True)
            if account:
                for top, dirs, names in os.walk(cwd):
                    for name in [top] + [os.path.join(top, n) for n in dirs + names]:
                        os.lchown(name, account.pw_uid, account.pw_gid)
        started = time.monotonic()
        if block.kind == "pty":
            failure, output = run_pty(block.text, cwd, env, pty_steps(block.argument), become)
        else:
            try:
                done = subprocess.run(["bash", "-euo", "pipefail", "-c", block.text], cwd=cwd, env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                      timeout=BLOCK_TIMEOUT, preexec_fn=become)
                failure = f"exit status {done.returncode}" if done.returncode != 0 else ""
                output = done.stdout
            except subprocess.TimeoutExpired as timeout:
                failure, output = f"still running after {BLOCK_TIMEOUT} s", timeout.stdout or b""
        seconds = time.monotonic() - started
        if failure:
            failed += 1
            print(f"FAIL {label}: {failure}")
            print("  the block:")
            for line in block.text.rstrip("\n").split("\n"):
                print(f"    {line}")
            print("  its output (the end):")
            for line in output.decode("utf-8", "replace").rstrip("\n").split("\n")[-15:]:
                print(f"    {line}")
        else:
            print(f"ok   {label}: {seconds:.0f} s", flush=True)
    return failed


if __name__ == "__main__":
    sys.exit(main())
