"""The development server's memory: a demo account, server word libraries,
the user libraries uploaded by the settings tool, and a newer package
for each architecture asked for.

fakeserver.py answers a scenario reply {"demo": "<answer>"} through
DemoState.answer, so that `scripts/run` shows what a real product server
does: accounts that log in, register and change their password, libraries
that download and verify, a user library kept between logout and login, and
an update. Everything lives in one state directory (the run directory of
`scripts/run`, a temporary one in the tests); nothing else is written.

Python 3 standard library only.
"""

import base64
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import uuid

DEMO_ACCOUNT = "demo@quillon.test"
DEMO_PASSWORD = "quillon2026"
DEMO_USER_NAME = "演示用户"
NEW_VERSION = "1.1.0"
# A Debian architecture name as a client sends it ("amd64", "arm64", ...).
ARCHITECTURE = re.compile(r"^[a-z0-9]{1,32}$")

UWL_MAGIC = (0x14091994).to_bytes(4, "little")
# What a login id or a client id may hold before it names a file here.
SAFE_KEY = re.compile(r"^[A-Za-z0-9@._+-]{1,128}$")
LIBRARY_LISTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo-libraries")


def md5_hex(data):
    return hashlib.md5(data).hexdigest()


def envelope(code, message, result=None):
    body = {"code": code, "message": message}
    if result is not None:
        body["result"] = result
    return {"json": body}


def form_value(request, name):
    """A field of the form body, of a multipart body, or else of the query."""
    for key, value in request.get("form") or []:
        if key == name:
            return value
    for p in request.get("parts") or []:
        if p.get("name") == name and p.get("filename") is None:
            return p.get("text", "")
    for key, value in request.get("query") or []:
        if key == name:
            return value
    return ""


def part(request, name):
    for p in request.get("parts") or []:
        if p.get("name") == name:
            return p
    return None


def part_bytes(p):
    if p is None:
        return b""
    if "base64" in p:
        return base64.b64decode(p["base64"])
    return p.get("text", "").encode("utf-8")


def is_library(data):
    return len(data) >= 4096 and data[:4] == UWL_MAGIC


def write_atomically(path, data):
    tmp = "%s.%s.tmp" % (path, uuid.uuid4().hex)
    with open(tmp, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)


class DemoState:
    def __init__(self, state_dir, wl_tool=None):
        self.dir = os.path.abspath(state_dir)
        self.lock = threading.Lock()
        for sub in ("libraries", "userlibs", "package"):
            os.makedirs(os.path.join(self.dir, sub), exist_ok=True)
        self.accounts_path = os.path.join(self.dir, "accounts.json")
        if not os.path.exists(self.accounts_path):
            self._save_accounts({DEMO_ACCOUNT: {"password": md5_hex(DEMO_PASSWORD.encode("utf-8")),
                                                "username": DEMO_USER_NAME}})
        if wl_tool:
            self._build_libraries(wl_tool)

    # ------------------------------------------------------------ set-up

    def _build_libraries(self, wl_tool):
        """Builds each server library from its word list with the project's
        own word-library tool, once; a list that yields no library is left
        out of the server's list."""
        for name in sorted(os.listdir(LIBRARY_LISTS)):
            if not name.endswith(".txt"):
                continue
            stem = name[:-4]
            target = os.path.join(self.dir, "libraries", stem + ".uwl")
            if os.path.exists(target):
                continue
            work = os.path.join(self.dir, "tool-work")
            os.makedirs(work, mode=0o700, exist_ok=True)
            env = dict(os.environ, XDG_CACHE_HOME=work)
            tmp = target + ".building"
            run = subprocess.run([wl_tool, "-create", os.path.join(LIBRARY_LISTS, name), tmp,
                                  self.view_names().get(stem, stem), "演示服务器"],
                                 env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            data = open(tmp, "rb").read() if os.path.exists(tmp) else b""
            if is_library(data):
                os.replace(tmp, target)
            else:
                print("fakeserver: the library %s was not built (status %d): %s"
                      % (stem, run.returncode, run.stdout.decode("utf-8", "replace").strip()),
                      file=sys.stderr, flush=True)
                if os.path.exists(tmp):
                    os.remove(tmp)
        shutil.rmtree(os.path.join(self.dir, "tool-work"), ignore_errors=True)

    @staticmethod
    def package_name(arch):
        return "quillon_%s_%s.deb" % (NEW_VERSION, arch)

    def _package_path(self, arch):
        """The newer package for `arch`, made on the first request for it."""
        path = os.path.join(self.dir, "package", self.package_name(arch))
        if not os.path.exists(path):
            write_atomically(path, ("demo package %s for %s: installed only by the development fake sudo\n"
                                    % (NEW_VERSION, arch)).encode("utf-8"))
        return path

    def _load_accounts(self):
        with open(self.accounts_path, "rb") as f:
            return json.loads(f.read().decode("utf-8"))

    def _save_accounts(self, accounts):
        write_atomically(self.accounts_path, json.dumps(accounts, ensure_ascii=False, indent=1).encode("utf-8"))

    def libraries(self):
        folder = os.path.join(self.dir, "libraries")
        return sorted(n for n in os.listdir(folder) if n.endswith(".uwl"))

    @staticmethod
    def view_names():
        with open(os.path.join(LIBRARY_LISTS, "libraries.json"), "rb") as f:
            return json.loads(f.read().decode("utf-8"))

    # ------------------------------------------------------------ answers

    def answer(self, name, request):
        """The reply object for a {"demo": name} route, or None for no such answer."""
        handler = getattr(self, "answer_" + name, None)
        if handler is None:
            return None
        with self.lock:
            return handler(request)

    def answer_login(self, request):
        try:
            account = base64.b64decode(form_value(request, "loginid"), validate=True).decode("utf-8")
        except (ValueError, UnicodeDecodeError):
            return envelope("701", "账号或密码错误")
        entry = self._load_accounts().get(account)
        if entry is None or entry["password"] != form_value(request, "password"):
            return envelope("701", "账号或密码错误")
        return envelope("200", "登录成功", {"username": entry["username"], "loginid": account,
                                           "clientid": form_value(request, "clientid")})

    def answer_register(self, request):
        account = form_value(request, "loginid")
        password = form_value(request, "password")
        if not SAFE_KEY.match(account) or not re.match(r"^[0-9a-f]{32}$", password):
            return envelope("602", "注册信息不完整")
        accounts = self._load_accounts()
        if account in accounts:
            return envelope("605", "该账号已注册")
        accounts[account] = {"password": password, "username": account}
        self._save_accounts(accounts)
        return envelope("200", "注册成功")

    def answer_changePassword(self, request):
        account = form_value(request, "loginid")
        old, new = form_value(request, "oldPassword"), form_value(request, "newPassword")
        accounts = self._load_accounts()
        entry = accounts.get(account)
        if entry is None or entry["password"] != old:
            return envelope("701", "原密码错误")
        if old == new:
            return envelope("605", "原密码和新密码相同")
        entry["password"] = new
        self._save_accounts(accounts)
        return envelope("200", "修改成功")

    def answer_passwordRecovery(self, request):
        # Recovery runs on the server's web pages, which this server has not.
        return envelope("200", "ok", False)

    def answer_libraryList(self, request):
        base = request["base"]
        listing = []
        view_names = self.view_names()
        for name in self.libraries():
            data = open(os.path.join(self.dir, "libraries", name), "rb").read()
            stem = name[:-4]
            listing.append({"fileName": name, "viewName": view_names.get(stem, stem), "type": "1",
                            "downloadUrl": "%s/demo/libraries/%s" % (base, name), "md5": md5_hex(data)})
        return {"json": listing}

    def answer_libraryFile(self, request):
        name = request["path"].rsplit("/", 1)[-1]
        if name not in self.libraries():
            return {"status": 404, "body": "no such library\n"}
        return {"file": os.path.join(self.dir, "libraries", name),
                "headers": {"Content-Disposition": "attachment; filename=%s" % name}}

    def _user_key(self, request):
        """The stored user library a request speaks of: the account's, or
        for the logged-out state the client's own."""
        login_id = form_value(request, "loginid")
        if login_id:
            return login_id if SAFE_KEY.match(login_id) and login_id not in (".", "..") else None
        client_id = form_value(request, "clientid")
        return "client-" + client_id if SAFE_KEY.match(client_id) else None

    def answer_userUpload(self, request):
        key = self._user_key(request)
        data = part_bytes(part(request, "dict"))
        if key is None or not is_library(data):
            return envelope("602", "上传的词库无效")
        write_atomically(os.path.join(self.dir, "userlibs", key + ".uwl"), data)
        return envelope("200", "ok", {"md5": md5_hex(data)})

    def answer_userAsk(self, request):
        key = self._user_key(request)
        if key is None or not os.path.exists(os.path.join(self.dir, "userlibs", key + ".uwl")):
            return envelope("701", "服务器上没有该用户的词库")
        return envelope("200", "ok", "%s/demo/userlibs/%s" % (request["base"], key))

    def answer_userDelete(self, request):
        """Clearing the user library while logged in: the account's copy goes."""
        login_id = form_value(request, "loginId")
        if not SAFE_KEY.match(login_id) or login_id in (".", ".."):
            return envelope("602", "账号无效")
        path = os.path.join(self.dir, "userlibs", login_id + ".uwl")
        if os.path.exists(path):
            os.remove(path)
        return envelope("200", "ok")

    def answer_userFile(self, request):
        key = request["path"].rsplit("/", 1)[-1]
        path = os.path.join(self.dir, "userlibs", key + ".uwl")
        if not SAFE_KEY.match(key) or not os.path.exists(path):
            return {"status": 404, "body": "no such library\n"}
        return {"file": path, "headers": {"Content-Disposition": "attachment; filename=user.uwl"}}

    def answer_update(self, request):
        # A package is built for one architecture: a client that names none
        # (or none known) is offered nothing.
        arch = form_value(request, "cpu")
        if not ARCHITECTURE.match(arch):
            return envelope("200", "ok", {"update": "false"})
        data = open(self._package_path(arch), "rb").read()
        return envelope("200", "ok", {"update": "true", "version": NEW_VERSION,
                                      "addr": "%s/demo/package?file=%s" % (request["base"], self.package_name(arch)),
                                      "md5": md5_hex(data)})

    def answer_package(self, request):
        name = form_value(request, "file")
        match = re.match(r"^quillon_%s_([a-z0-9]{1,32})\.deb$" % re.escape(NEW_VERSION), name)
        path = os.path.join(self.dir, "package", name) if match else None
        if path is None or not os.path.exists(path):
            return {"status": 404, "body": "no such package\n"}
        return {"file": path}
