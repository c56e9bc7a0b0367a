#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks over the accessibility bus what a screen reader finds in the program.

Runs the program on a private X server with a private session bus and its own
accessibility bus, from a scratch program folder with a small catalogue of its
own, and reads every window back the way a screen reader does: by role, name
and text. It types into the search box and selects lines through the bus, opens
the message boxes, the picture viewer and the site window, then the windows a
download opens (its progress, failed and receipt states and its questions, shown
by a small program of their own), and fails with a message naming what was
missing or wrong.

It then opens the quit question and the Unfinished Downloads window, each in a
small program of its own (--dialogs) as the dialog-key tests do, reads them
back, and answers them through the bus.

Usage: check_accessibility.py --program PATH --picture-names PATH --download-windows PATH [--dialogs PATH]
"""

import argparse
import importlib.util
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

SESSION_MARK = "ORVEK_A11Y_PRIVATE_SESSION"
CAPTION = "Orvek File Searcher"
PREFIX = "https://archive.example/pub/"

# heading, subheading, file name, description. Commas and an ampersand are
# there on purpose: a screen reader must get the text exactly as it stands.
ENTRIES = [
    ("Alpha", "1.0, the first tool", "alpha/alpha-1.0.tar.gz", "Counts words, lines & pages."),
    ("Beta", "2.3", "beta/beta-2.3.tar.gz", "Packs files into archives."),
    ("Gamma", "0.9, beta release", "gamma/gamma-0.9.tar.gz", "Draws charts from tables."),
    ("Delta", "4.1", "delta/delta-4.1.tar.gz", "Measures gamma rays."),
    ("Epsilon", "7", "epsilon/epsilon-7.tar.gz", "Has a galaxy map."),
]

# Roles a screen reader announces as controls: each needs a name to speak.
NAMED_ROLES = {
    "push button", "toggle button", "check box", "radio button", "text", "entry", "password text",
    "list", "list box", "list item", "table", "table cell", "tree", "tree item", "image", "icon",
    "menu item", "check menu item", "combo box", "spin button", "slider", "page tab", "link",
}

WAIT_SECONDS = 30.0
POLL_SECONDS = 0.1


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


# ---------------------------------------------------------------- processes

def require_tools():
    missing = []
    for tool, package in (("dbus-run-session", "dbus-daemon"), ("Xvfb", "xvfb"), ("xdotool", "xdotool"),
                          ("xprop", "x11-utils")):
        if shutil.which(tool) is None:
            missing.append(f"{tool} (package {package})")
    for launcher in ("/usr/libexec/at-spi-bus-launcher", "/usr/libexec/at-spi2-registryd"):
        if not os.access(launcher, os.X_OK):
            missing.append(f"{launcher} (package at-spi2-core)")
    if importlib.util.find_spec("pyatspi") is None:
        missing.append(f"the pyatspi module for {sys.executable} (package python3-pyatspi)")
    if missing:
        raise Failure("missing: " + "; ".join(missing) + ". scripts/install-deps installs them.")


def stop(process, name):
    """Ends a process group started here: politely, then for certain."""
    if process is None or process.poll() is not None:
        return
    for sig, grace in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        try:
            process.wait(timeout=grace)
            return
        except subprocess.TimeoutExpired:
            continue
    log(f"warning: {name} (pid {process.pid}) did not end")


def start_x_server(env):
    """Starts Xvfb on a display number it picks itself.

    -displayfd lets the server choose a free display and report it, so two
    runs at the same time never race for the same number."""
    read_end, write_end = os.pipe()
    try:
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            start_new_session=True)
    finally:
        os.close(write_end)
    number = b""
    deadline = time.monotonic() + WAIT_SECONDS
    try:
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([read_end], [], [], max(0.0, left))
            if not ready:
                stop(server, "Xvfb")
                raise Failure(f"Xvfb reported no display within {WAIT_SECONDS:.0f} s")
            chunk = os.read(read_end, 16)
            if not chunk:
                error = server.stderr.read().decode(errors="replace") if server.poll() is not None else ""
                stop(server, "Xvfb")
                raise Failure("Xvfb ended before reporting its display: " + error.strip()[-500:])
            number += chunk
    finally:
        os.close(read_end)
    return server, ":" + number.decode().strip()


def session_bus():
    from gi.repository import Gio
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def accessibility_bus_address():
    from gi.repository import GLib
    reply = session_bus().call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                    GLib.VariantType("(s)"), 0, 2000, None)
    return reply.unpack()[0]


def start_accessibility_bus(env):
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
    deadline = time.monotonic() + WAIT_SECONDS
    last_error = None
    while time.monotonic() < deadline:
        if launcher.poll() is not None:
            error = launcher.stderr.read().decode(errors="replace").strip()
            raise Failure(f"at-spi-bus-launcher ended with status {launcher.returncode}: {error[-500:]}")
        try:
            return launcher, accessibility_bus_address()
        except Exception as error:  # not registered yet
            last_error = error
        time.sleep(POLL_SECONDS)
    stop(launcher, "at-spi-bus-launcher")
    raise Failure(f"the accessibility bus was not up within {WAIT_SECONDS:.0f} s: {last_error}")


def write_catalogue(path):
    def item(text):
        return f'"{text}"' if "," in text else text

    lines = [str(len(ENTRIES)), PREFIX]
    for entry in ENTRIES:
        lines.extend(item(text) for text in entry)
    with open(path, "w", encoding="cp1252", newline="") as file:
        file.write("".join(line + "\r\n" for line in lines))


def make_program_folder(program, root):
    """A program folder of our own: the built executable, our catalogue, and
    the skins and skin selection that the build laid out beside it."""
    folder = os.path.join(root, "program")
    os.mkdir(folder)
    copy = os.path.join(folder, os.path.basename(program))
    shutil.copy2(program, copy)
    write_catalogue(os.path.join(folder, "Pimbro.dat"))
    built = os.path.dirname(os.path.abspath(program))
    if not os.path.isdir(os.path.join(built, "skins")) or not os.path.isfile(os.path.join(built, "skininfo.dat")):
        raise Failure(f"no skins/ and skininfo.dat beside {program}: the site window cannot be opened")
    shutil.copytree(os.path.join(built, "skins"), os.path.join(folder, "skins"))
    shutil.copy2(os.path.join(built, "skininfo.dat"), folder)
    return copy


class Program:
    def __init__(self, executable, env, log_path, arguments=()):
        self.log_path = log_path
        self.log_file = open(log_path, "wb")
        program_env = dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        # The skin selection is read from the current folder: the program's own.
        self.process = subprocess.Popen([executable, *arguments], cwd=os.path.dirname(executable), env=program_env,
                                        stdout=self.log_file, stderr=subprocess.STDOUT, start_new_session=True)

    def output(self):
        self.log_file.flush()
        with open(self.log_path, "rb") as file:
            return file.read().decode(errors="replace")[-2000:]

    def close(self):
        stop(self.process, "the program")
        self.log_file.close()


# ---------------------------------------------------------------- the bus

def wait_for(what, probe, timeout=WAIT_SECONDS):
    """Polls probe() until it returns something true; fails naming `what` and
    the last thing seen. AT-SPI calls may fail while windows come and go, so a
    failing call only counts as `not yet`."""
    deadline = time.monotonic() + timeout
    seen = None
    while True:
        try:
            result, seen = probe()
            if result:
                return result
        except Exception as error:
            seen = f"{type(error).__name__}: {error}"
        if time.monotonic() >= deadline:
            raise Failure(f"{what}: not seen within {timeout:.0f} s; last seen: {seen}")
        time.sleep(POLL_SECONDS)


def check(condition, message):
    if not condition:
        raise Failure(message)


def fresh(accessible):
    accessible.clearCache()
    return accessible


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def descendants(accessible):
    found = []
    for child in children(accessible):
        if child is None:
            continue
        found.append(child)
        # The lines are checked on their own; walking a long list line by
        # line over the bus would take longer than the rest together.
        if child.getRoleName() != "list":
            found.extend(descendants(child))
    return found


def states(accessible):
    import pyatspi
    return {pyatspi.stateToString(state) for state in accessible.getState().getStates()}


def describe(accessible):
    return f"{accessible.getRoleName()} {accessible.name!r}"


def outline(accessible, depth=0, limit=60):
    lines = []
    for child in children(accessible):
        if child is None or len(lines) >= limit:
            break
        lines.append("  " * depth + describe(child))
        lines.extend(outline(child, depth + 1, limit - len(lines)))
    return lines


def find_application(pid):
    import pyatspi

    def probe():
        names = []
        for application in pyatspi.Registry.getDesktop(0):
            if application is None:
                continue
            names.append(application.name)
            if application.get_process_id() == pid:
                return application, names
        return None, names

    return wait_for(f"the program (pid {pid}) on the accessibility bus", probe)


def window(application, roles, name_test, what):
    def probe():
        windows = children(fresh(application))
        for candidate in windows:
            if candidate.getRoleName() in roles and name_test(candidate.name) and "showing" in states(candidate):
                return candidate, [describe(w) for w in windows]
        return None, [describe(w) for w in windows]

    return wait_for(what, probe)


def no_window(application, roles, what):
    def probe():
        open_windows = [w for w in children(fresh(application))
                        if w.getRoleName() in roles and "showing" in states(w)]
        return not open_windows, [describe(w) for w in open_windows]

    wait_for(what, probe)


def one(accessibles, what, test):
    matches = [a for a in accessibles if test(a)]
    check(len(matches) == 1, f"expected one {what}, found {len(matches)}: {[describe(a) for a in matches]}")
    return matches[0]


def unnamed_controls(root):
    """Controls a screen reader would announce with nothing to say."""
    offenders = []
    for accessible in descendants(root):
        role = accessible.getRoleName()
        needs_name = role in NAMED_ROLES or "focusable" in states(accessible)
        if needs_name and not accessible.name:
            offenders.append(describe(accessible))
        elif role == "label" and not accessible.name and not accessible.description:
            offenders.append(describe(accessible) + " (neither text nor description)")
    return offenders


def check_all_named(root, where):
    offenders = unnamed_controls(root)
    check(not offenders, f"{where}: controls without an accessible name: {offenders}")
    log(f"ok: every control of {where} has a name")


def action_index(accessible, name):
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check(name in names, f"{describe(accessible)} offers no action {name!r}, only {names}")
    return action, names.index(name)


def do_action(accessible, name):
    action, index = action_index(accessible, name)
    check(action.doAction(index), f"{describe(accessible)}: action {name!r} refused")


def start_action(accessible, name, bus_address):
    """Asks for an action without waiting for its answer.

    A menu item that opens a modal window answers only once that window has
    closed, so a blocking call would hang until its timeout instead."""
    from gi.repository import Gio, GLib
    _, index = action_index(accessible, name)
    connection = Gio.DBusConnection.new_for_address_sync(
        bus_address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    message = Gio.DBusMessage.new_method_call(accessible.app.bus_name, accessible.path,
                                              "org.a11y.atspi.Action", "DoAction")
    message.set_body(GLib.Variant("(i)", (index,)))
    message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
    connection.send_message(message, Gio.DBusSendMessageFlags.NONE)
    connection.flush_sync(None)
    connection.close_sync(None)


def click(accessible):
    """A real mouse click in the middle of a control, as a user clicks it."""
    import pyatspi
    extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = extents.x + extents.width // 2, extents.y + extents.height // 2
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True, timeout=15)


def list_lines(entries):
    return [f"{heading} - {subheading}" for heading, subheading, _, _ in entries]


def matching(needle):
    needle = needle.lower()
    return [e for e in ENTRIES if any(needle in field.lower() for field in (e[0], e[1], e[3]) if field)]


# ---------------------------------------------------------------- checks

class MainWindow:
    def __init__(self, application):
        self.application = application
        self.frame = window(application, {"frame"}, lambda name: name == CAPTION,
                            f"the main window {CAPTION!r}")
        controls = descendants(self.frame)
        self.controls = controls
        self.box = one(controls, "search box named 'Find'",
                       lambda a: a.getRoleName() in ("text", "entry") and a.name == "Find")
        self.list = one(controls, "list named 'Files'",
                        lambda a: a.getRoleName() in ("list", "list box") and a.name == "Files")
        labels = [a for a in controls if a.getRoleName() == "label"]
        self.labels = labels
        self.links = [a for a in controls if a.getRoleName() == "link"]
        self.download = one(self.links, "download link 'blargle'", lambda a: a.name == "blargle")
        self.description = one(labels, "description pane described as such",
                               lambda a: not a.name and a.description == "Description of the selected file")

    def lines(self):
        return [line.name for line in children(fresh(self.list))]

    def wait_for_lines(self, expected, what):
        wait_for(what, lambda: (self.lines() == expected, self.lines()))

    def select_line(self, row, entry):
        line = children(fresh(self.list))[row]
        check(line.name == list_lines([entry])[0], f"line {row} is {line.name!r}, not {entry[0]}'s")
        do_action(line, "Toggle")
        address = PREFIX + entry[2]
        wait_for(f"description and address of {entry[0]!r} after selecting its line over the bus",
                 lambda: ((fresh(self.description).name, fresh(self.download).name) == (entry[3], address),
                          (self.description.name, self.download.name)))
        check("selected" in states(fresh(line)), f"{describe(line)} is not marked selected")


def check_main_window(application):
    main = MainWindow(application)
    log(f"ok: main window {CAPTION!r}, search box 'Find' ({main.box.getRoleName()}), list 'Files'")

    for text in ("Find:", "Description:", "Click to Download:"):
        one(main.labels, f"label {text!r}", lambda a, text=text: a.name == text)
    check(len(main.links) == 2, f"{len(main.links)} links, not the site link and the download link")
    for link in main.links:
        action = link.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        check("Press" in names, f"link {link.name!r} offers {names}, not Press")
        check("focusable" in states(link), f"link {link.name!r} is not focusable")
    log("ok: labels 'Find:', 'Description:', 'Click to Download:'; the site link and the download link "
        "'blargle' are focusable links with a Press action")

    check_box = one(main.controls, "check box 'Search Descriptions Too'",
                    lambda a: a.getRoleName() == "check box" and a.name == "Search Descriptions Too")
    check("checked" in states(check_box), "'Search Descriptions Too' is not reported ticked at start")
    check({"editable", "focusable"} <= states(main.box), f"search box states: {sorted(states(main.box))}")
    check(main.box.queryText().getText(0, -1) == "", "the search box is not empty at start")

    menu_names = {a.name for a in main.controls if a.getRoleName() == "menu item"}
    expected_menus = {"File", "New Search", "Exit", "Tools", "Auto-update Product Definition Files", "Help",
                      "About..."}
    check(expected_menus <= menu_names, f"menu items missing: {sorted(expected_menus - menu_names)}")
    log("ok: menus and their items are spoken by their captions")

    shown_unseen = [describe(a) for a in main.controls if a.name == "Download control" and "showing" in states(a)]
    check(not shown_unseen, f"the download control, never seen, is reported as showing: {shown_unseen}")

    main.wait_for_lines(list_lines(ENTRIES), "every catalogue line as a line of the list")
    log(f"ok: the list holds {len(ENTRIES)} lines, the first {main.lines()[0]!r}")
    check_all_named(main.frame, "the main window")
    return main


def check_typing(main):
    editable = main.box.queryEditableText()
    check(editable.insertText(0, "ga", 2), "the search box refused text over the bus")
    main.wait_for_lines(list_lines(matching("ga")), "the list narrowed to the entries holding 'ga'")
    check(editable.insertText(2, "m", 1), "the search box refused a third letter")
    main.wait_for_lines(list_lines(matching("gam")), "the list narrowed further to the entries holding 'gam'")
    check(fresh(main.box).queryText().getText(0, -1) == "gam", "the search box does not read back 'gam'")
    log(f"ok: typing 'ga' then 'm' over the bus narrows the list to {main.lines()}")

    narrowed = matching("gam")
    main.select_line(1, narrowed[1])
    log(f"ok: selecting line 1 of the narrowed list shows {narrowed[1][0]!r}'s description and address")

    check(editable.deleteText(0, 3), "the search box refused to be cleared over the bus")
    main.wait_for_lines(list_lines(ENTRIES), "every line back after clearing the search box")
    main.select_line(0, ENTRIES[0])
    log(f"ok: the description pane reads {ENTRIES[0][3]!r} exactly, commas and ampersand included")


def find_menu_item(main, name):
    return one(descendants(fresh(main.frame)), f"menu item {name!r}",
               lambda a: a.getRoleName() == "menu item" and a.name == name)


def check_message_box(main, bus_address, item, title, text_test, what):
    start_action(find_menu_item(main, item), "Press", bus_address)
    box = window(main.application, {"alert", "dialog"}, lambda name: name == title,
                 f"the message box {title!r} after {item!r}")
    parts = descendants(box)
    texts = [a.name for a in parts if a.getRoleName() == "label" and a.name]
    check(any(text_test(text) for text in texts), f"{what}: no label of the box reads it; labels: {texts}")
    ok = one(parts, "OK button", lambda a: a.getRoleName() == "push button" and a.name == "OK")
    do_action(ok, "Press")
    no_window(main.application, {"alert"}, f"the message box {title!r} closing after OK")
    return texts


def check_message_boxes(main, bus_address, picture_names):
    check_message_box(main, bus_address, "Auto-update Product Definition Files", CAPTION,
                      lambda text: text == "This feature is currently unavailable.", "the auto-update notice")
    log(f"ok: the auto-update notice is a message box {CAPTION!r} whose text reads back")

    for opening in (1, 2, 3):
        check_message_box(main, bus_address, "About...", "About Orvek File Searcher",
                          lambda text: text.endswith("\nOriginal Idea: Bramblewick") and "\r" not in text,
                          "the About text")
        if opening < 3:
            viewers = [w for w in children(fresh(main.application)) if w.name.startswith("Woman I want: ")]
            check(not viewers, f"the picture viewer opened after About box {opening}")
    log("ok: the About box is a message box whose text reads back, one line break between its lines")
    check_viewer(main.application, picture_names)


def check_viewer(application, picture_names):
    def showing_picture(viewer):
        pictures = [a for a in children(fresh(viewer)) if a.getRoleName() == "image" and "showing" in states(a)]
        return pictures[0].name if len(pictures) == 1 else [describe(p) for p in pictures]

    viewer = window(application, {"dialog", "frame"}, lambda name: name.startswith("Woman I want: "),
                    "the picture viewer after the third About box")
    check_all_named(viewer, "the picture viewer")
    holders = sorted(a.name for a in children(viewer) if a.getRoleName() == "image" and "showing" not in states(a))
    check(holders == sorted(picture_names), f"the hidden picture holders are named {holders}")
    next_button = one(children(viewer), "button 'Next >>'",
                      lambda a: a.getRoleName() == "push button" and a.name == "Next >>")
    for step in range(len(picture_names) + 1):
        name = picture_names[step % len(picture_names)]
        wait_for(f"the viewer showing picture {step % len(picture_names)} ({name!r}) after {step} clicks",
                 lambda name=name: ((fresh(viewer).name, showing_picture(viewer)) == ("Woman I want: " + name, name),
                                    (viewer.name, showing_picture(viewer))))
        if step < len(picture_names):
            do_action(next_button, "Press")
    log(f"ok: the viewer's picture is spoken by its name through all {len(picture_names)} pictures and back "
        "to the first; its hidden holders are named too")


def check_site_window(application):
    main = MainWindow(application)
    link = one(main.links, "site link: the link that is not the download link", lambda a: a.name != "blargle")
    click(link)
    title = link.name + " - Webbrowser"
    site = window(application, {"dialog", "frame"}, lambda name: name == title, f"the site window {title!r}")
    # The back button's three looks are pictures of that one button: a
    # screen reader meets the button once, by one name, and can press it.
    parts = descendants(site)
    pictures = [describe(a) for a in parts if a.getRoleName() == "image"]
    check(not pictures, f"the site window exposes pictures besides its back button: {pictures}")
    back = one(parts, "back button", lambda a: a.getRoleName() == "push button")
    check(back.name == "Back", f"the back button is named {back.name!r}")
    check("focusable" in states(back), f"the back button is not focusable: {sorted(states(back))}")
    do_action(back, "Press")
    names = [a.name for a in descendants(fresh(site)) if a.getRoleName() in ("push button", "image")]
    check(names == ["Back"], f"after a press the site window exposes {names}")
    check_all_named(site, "the site window")
    log(f"ok: the site window {title!r} has one back button 'Back', focusable, with a Press action")


DOWNLOAD = "tool-1.0.tar.gz"
STATUS_CHANGE = "Connection lost at 4.1 MB; trying again in 16 s (attempt 2 of 6)"


def pump_events():
    """Hands the events that reached this process to their listeners."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def showing_buttons(dialog):
    return {a.name for a in descendants(fresh(dialog)) if a.getRoleName() == "push button" and "showing" in states(a)}


def check_focused_button(dialog, name, where):
    def probe():
        buttons = [a for a in descendants(fresh(dialog)) if a.getRoleName() == "push button"]
        focused = [b.name for b in buttons if "focused" in states(b)]
        return focused == [name], focused

    wait_for(f"{where}: {name!r} reported as the focused button", probe)


def download_dialog(application, name):
    dialog = window(application, {"dialog"}, lambda title: title == name, f"a dialog named {name!r}")
    check_all_named(dialog, f"the dialog {name!r}")
    hidden_named = [describe(a) for a in descendants(dialog) if "showing" not in states(a) and "visible" in states(a)]
    check(not hidden_named, f"the dialog {name!r} reports hidden controls as visible: {hidden_named}")
    return dialog


def check_progress_bar(dialog, where):
    bar = one(descendants(dialog), "progress bar", lambda a: a.getRoleName() == "progress bar")
    check(bar.name, f"{where}: the progress bar has no name")
    value = bar.queryValue()
    share = (value.currentValue - value.minimumValue) / (value.maximumValue - value.minimumValue)
    check(abs(share - 4.1 / 12.2) < 0.01, f"{where}: the progress bar reads {value.currentValue} of "
          f"{value.minimumValue}..{value.maximumValue}, not a third")
    return bar


def check_centred_over_main(application, dialog, where):
    """On X11 the window goes where the program puts it: over the middle of
    the window it came from."""
    import pyatspi
    main = window(application, {"frame", "filler", "window"}, lambda name: name == "Main window", "the main window")

    def middle(accessible):
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x + box.width // 2, box.y + box.height // 2

    def probe():
        (mx, my), (dx, dy) = middle(fresh(main)), middle(fresh(dialog))
        return abs(mx - dx) <= 2 and abs(my - dy) <= 2, f"main window's middle {(mx, my)}, {where}'s {(dx, dy)}"

    wait_for(f"{where} centred over the main window", probe)
    check_transient_for_main(dialog.name, where)


def x_window(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], capture_output=True,
                           text=True, timeout=15).stdout.split()
    check(len(found) == 1, f"X windows named {title!r}: {found}")
    return int(found[0])


def check_transient_for_main(title, where):
    """A window manager keeps a dialog with the window named in its
    WM_TRANSIENT_FOR, and places it over that one."""
    owner = subprocess.run(["xprop", "-id", str(x_window(title)), "WM_TRANSIENT_FOR"], capture_output=True,
                           text=True, timeout=15).stdout.strip()
    check(owner.startswith("WM_TRANSIENT_FOR(WINDOW)") and int(owner.split("#")[-1], 16) == x_window("Main window"),
          f"{where} is not transient for the main window: {owner!r}")


def check_progress(application):
    import pyatspi
    heard = []

    def listener(event):
        heard.append((event.source.getRoleName(), event.source.name))

    pyatspi.Registry.registerEventListener(listener, "object:property-change:accessible-name")
    try:
        dialog = download_dialog(application, "Downloading " + DOWNLOAD)
        bar = check_progress_bar(dialog, "the progress window")
        check_focused_button(dialog, "Cancel", "the progress window")
        check(showing_buttons(dialog) == {"Pause", "Cancel"},
              f"the progress window shows the buttons {sorted(showing_buttons(dialog))}")
        check_centred_over_main(application, dialog, "the progress window")
        log(f"ok: the progress window is a dialog {dialog.name!r} over the middle of the main window, with a "
            f"progress bar {bar.name!r}; Cancel has the focus, Pause and Cancel are the buttons shown")

        def announced():
            pump_events()
            return ("label", STATUS_CHANGE) in heard, heard[-5:]

        wait_for("the status line's change announced as a name change of a label", announced)
        status = one(descendants(fresh(dialog)), "status line",
                     lambda a: a.getRoleName() == "label" and a.name == STATUS_CHANGE)
        check("showing" in states(status), f"{describe(status)} is not showing")
        rates = [a.name for a in descendants(dialog)
                 if a.getRoleName() == "label" and "showing" in states(a) and a.name.endswith("/s")]
        check(not rates, f"a rate is still shown while the retry waits: {rates}")
        log("ok: the status line's change is announced, and the rate goes while the retry waits")
    finally:
        pyatspi.Registry.deregisterEventListener(listener, "object:property-change:accessible-name")


def check_failed(application):
    dialog = download_dialog(application, "Download failed: " + DOWNLOAD)
    check_focused_button(dialog, "Retry", "the failed download")
    check(showing_buttons(dialog) == {"Retry", "Cancel"},
          f"the failed download shows the buttons {sorted(showing_buttons(dialog))}")
    retry = one(descendants(dialog), "Retry button", lambda a: a.getRoleName() == "push button" and a.name == "Retry")
    check("is default" in states(retry),
          f"Retry is not reported as the default button: {sorted(states(retry))}")
    one(descendants(dialog), "the reason it failed",
        lambda a: a.getRoleName() == "label" and a.name.endswith("gave up after 6 attempts."))
    log(f"ok: the failed download is a dialog {dialog.name!r}; Retry is the default and has the focus")


def check_receipt(application):
    dialog = download_dialog(application, "Downloaded " + DOWNLOAD)
    check_focused_button(dialog, "Close", "the receipt")
    check_centred_over_main(application, dialog, "the receipt")
    buttons = showing_buttons(dialog)
    check({"Show in Folder", "Close"} <= buttons and not buttons & {"Cancel", "Pause", "Retry"},
          f"the receipt shows the buttons {sorted(buttons)}")
    receipt = one(descendants(dialog), "receipt text",
                  lambda a: a.getRoleName() == "text" and "showing" in states(a))
    check(receipt.name, "the receipt's text has no name")
    text = receipt.queryText().getText(0, -1)
    check(DOWNLOAD in text and "SHA-256" in text, f"the receipt's text reads {text!r}")
    log(f"ok: the receipt is a dialog {dialog.name!r} whose text {receipt.name!r} reads back; Close has the focus")


def check_questions(application, title, focused):
    dialog = window(application, {"dialog", "alert"}, lambda name: name == title, f"the question {title!r}")
    check_all_named(dialog, f"the question {title!r}")
    check_focused_button(dialog, focused, f"the question {title!r}")
    log(f"ok: the question {title!r} is a {dialog.getRoleName()} whose default button {focused!r} has the focus")


DOWNLOAD_STATES = (
    ("progress", check_progress),
    ("failed", check_failed),
    ("receipt", check_receipt),
    ("prompt", lambda application: check_questions(application, "Download", "Save File")),
    ("replace", lambda application: check_questions(application, "Replace File", "No")),
    ("message", lambda application: check_questions(application, "Show in Folder", "OK")),
)


# The two windows about unfinished downloads, as the dialog-keys child shows
# them: its question names two downloads, and its window lists these rows.
DOWNLOAD_DIALOGS = [
    # kind, role names, title, what a label reads, the rows' cells, buttons, the button pressed, its answer
    ("quit", {"dialog"}, "Quit", "2 downloads are not finished.", [],
     ["Resume Later", "Cancel Downloads", "Don't Quit"], "Don't Quit", "DontQuit"),
    ("unfinished", {"dialog"}, "Unfinished Downloads", "2 downloads were not finished when the program last ended.",
     [["tool.zip", "/home/user/Downloads", "412.0 MB of 1.2 GB", "files.example"],
      ["notes.txt", "/tmp", "1.5 kB of unknown size", "archive.example"]],
     ["Resume All", "Discard All", "Not Now"], "Not Now", "NotNow"),
]


def check_download_dialog(dialogs, env, root, bus_address, kind, roles, title, text, rows, buttons, press, answer):
    log_path = os.path.join(root, f"dialog-{kind}.log")
    child_env = dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    child = subprocess.Popen([dialogs, kind + "-hold"], env=child_env, stdout=subprocess.PIPE,
                             stderr=open(log_path, "wb"), start_new_session=True)
    try:
        application = find_application(child.pid)
        box = window(application, roles, lambda name: name == title, f"the window {title!r}")
        role = box.getRoleName()  # the window is gone once answered
        parts = descendants(box)
        labels = [a.name for a in parts if a.getRoleName() == "label" and a.name]
        check(any(label.startswith(text) for label in labels), f"{title!r}: no label reads {text!r}; labels: {labels}")
        names = [a.name for a in parts if a.getRoleName() == "push button"]
        check(sorted(names) == sorted(buttons), f"{title!r}: buttons {names}, not {buttons}")
        if rows:
            tables = [a for a in parts if a.getRoleName() in ("table", "tree table", "tree")]
            check(len(tables) == 1 and tables[0].name == "Unfinished downloads",
                  f"{title!r}: the list is {[describe(t) for t in tables]}, not one named 'Unfinished downloads'")
            cells = [a.name for a in descendants(tables[0]) if a.getRoleName() in ("table cell", "tree item")]
            expected = [cell for row in rows for cell in row]
            check(cells == expected, f"{title!r}: the list reads {cells}, not {expected}")
        check_all_named(box, f"the window {title!r}")
        start_action(one(parts, f"button {press!r}", lambda a: a.getRoleName() == "push button" and a.name == press),
                     "Press", bus_address)
        output, _ = child.communicate(timeout=WAIT_SECONDS)
        said = output.decode(errors="replace").strip()
        check(f"answer={answer}" in said.split(), f"{title!r} answered {said!r} to {press!r}, not {answer}")
        log(f"ok: {title!r} is a {role} whose text, buttons{' and rows' if rows else ''} read back; "
            f"{press!r} over the bus answers {answer}")
    except Failure as failure:
        with open(log_path, "rb") as file:
            raise Failure(f"{failure}\nits output:\n{file.read().decode(errors='replace')[-2000:]}") from None
    finally:
        stop(child, f"the {kind} window")


# ---------------------------------------------------------------- main

def run_program(executable, env, root, run, checks, arguments=()):
    program = Program(executable, env, os.path.join(root, f"program-{run}.log"), arguments)
    try:
        application = find_application(program.process.pid)
        check(application.name == CAPTION, f"the application calls itself {application.name!r}")
        try:
            checks(application)
        except Failure as failure:
            tree = "\n".join("  " + line for line in outline(application))
            raise Failure(f"{failure}\nwhat the bus showed:\n{tree}") from None
        check(program.process.poll() is None, f"the program ended early with status {program.process.returncode}")
    except Failure as failure:
        raise Failure(f"{failure}\nprogram output:\n{program.output()}") from None
    finally:
        program.close()


def inside_session(arguments):
    root = tempfile.mkdtemp(prefix="orvek-a11y-")
    runtime = os.path.join(root, "runtime")
    os.mkdir(runtime, 0o700)
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM", SESSION_MARK)}
    # The accessibility bus puts its socket under the runtime folder: ours.
    env["XDG_RUNTIME_DIR"] = runtime
    x_server = launcher = None
    try:
        with open(arguments.picture_names, encoding="utf-8") as file:
            picture_names = [line.rstrip("\r\n") for line in file if line.strip()]
        executable = make_program_folder(arguments.program, root)

        x_server, display = start_x_server(env)
        env["DISPLAY"] = display
        os.environ.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime)
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        launcher, bus_address = start_accessibility_bus(env)
        log(f"ok: X server on {display}, accessibility bus at {bus_address}")

        def first_run(application):
            main = check_main_window(application)
            check_typing(main)
            check_message_boxes(main, bus_address, picture_names)

        run_program(executable, env, root, 1, first_run)
        run_program(executable, env, root, 2, check_site_window)
        downloads = os.path.join(root, "downloads")
        os.mkdir(downloads)
        for state, checks in DOWNLOAD_STATES:
            run_program(arguments.download_windows, env, root, f"download-{state}", checks, (state, downloads))
        if arguments.dialogs:
            for dialog in DOWNLOAD_DIALOGS:
                check_download_dialog(arguments.dialogs, env, root, bus_address, *dialog)
        log("PASS: the windows are exposed on the accessibility bus")
        return 0
    except Failure as failure:
        log(f"FAIL: {failure}")
        return 1
    except Exception:
        log("FAIL: the check itself broke:\n" + traceback.format_exc())
        return 1
    finally:
        stop(launcher, "at-spi-bus-launcher")
        stop(x_server, "Xvfb")
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the built orvek-file-searcher")
    parser.add_argument("--picture-names", required=True, help="the viewer's picture names, one a line")
    parser.add_argument("--download-windows", required=True, help="the built download_windows_child")
    parser.add_argument("--dialogs", help="the built dialog_keys_child, which shows one dialog on its own")
    arguments = parser.parse_args()
    try:
        require_tools()
        for program in (arguments.program, arguments.download_windows, arguments.dialogs):
            if program is not None and not os.access(program, os.X_OK):
                raise Failure(f"{program} is not an executable")
    except Failure as failure:
        log(f"FAIL: {failure}")
        return 1

    if os.environ.get(SESSION_MARK) != "1":
        # A private session bus that ends with this run: nothing of the
        # caller's desktop session is seen or touched.
        env = {key: value for key, value in os.environ.items() if key != "DBUS_SESSION_BUS_ADDRESS"}
        env[SESSION_MARK] = "1"
        command = ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__)] + sys.argv[1:]
        session = subprocess.Popen(command, env=env, start_new_session=True)
        try:
            return session.wait(timeout=600)
        except subprocess.TimeoutExpired:
            stop(session, "the private session")
            log("FAIL: the check did not finish within 600 s")
            return 1
    return inside_session(arguments)


if __name__ == "__main__":
    sys.exit(main())
