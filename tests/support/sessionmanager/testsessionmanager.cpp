/*
 * An X11 session manager inside the test process, built on libSM and libICE. start listens on
 * ICE's abstract local socket and starts a thread whose turns poll the listeners, the open
 * connections and a wake-up pipe. The test's calls (logOut, checkpoint, die, closeConnections)
 * only set a flag under the mutex and write a byte to the pipe; the thread acts on the flags at
 * the end of its next turn, sends the save requests and, once the asked clients have answered,
 * decides the outcome. The libSM callbacks run on the thread inside IceProcessMessages, under the
 * mutex, and reach the shared State through g_current; the wait methods poll the decided flags.
 */
#include "testsessionmanager.h"

#include "waitfor.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Exported by libICE and used by the desktops' session managers: keeps ICE
// off a transport ("tcp" with its IPv4 and IPv6 forms, "unix" for the
// socket file in /tmp/.ICE-unix), leaving the abstract socket ("local").
extern "C" int _IceTransNoListen(const char* protocol);

namespace {

// How long the thread sleeps when nothing happens; a request wakes it.
constexpr int kPollMs = 200;

// One per connection that started the session-management protocol; never removed from clients, so
// its number, its place there counted from 1, stays after it leaves.
struct Client {
    int number = 0;
    SmsConn conn = nullptr;   // null once it left
    bool ready = false;       // registered, and saved its first state
    bool asked = false;       // asked to save itself for the logout
    // Set by the client's answer to the logout's save; DecideLogout waits for it from each asked
    // client.
    bool answered = false;
    bool cancelled = false;   // its interaction ended with the shutdown cancelled
    bool failed = false;      // it said its save failed
    // The same for the latest checkpoint.
    bool checkpointAsked = false;
    // Reset for every client as each checkpoint is sent, so answers to an earlier checkpoint never
    // count.
    bool checkpointAnswered = false;
    bool checkpointFailed = false;
};

} // namespace

// Shared between the test's thread and the manager's thread.
struct TestSessionManager::State {
    std::mutex mutex;
    // Everything below only under the mutex; libICE and libSM only on the
    // thread.
    std::vector<std::unique_ptr<Client>> clients;
    // The ICE connections open now, kept by WatchConnection; it also holds connections that never
    // became clients.
    std::vector<IceConn> connections;
    // Clients waiting for leave to interact; only one interacts at a time.
    std::deque<Client*> interactQueue;
    Client* interacting = nullptr;
    // The test asked, the thread sent, the outcome is fixed; none of them is ever reset, so a
    // manager sends one logout only.
    bool logoutAsked = false;
    bool logoutSent = false;
    bool logoutDecided = false;
    Logout decision = Logout::NoAnswer;
    // A checkpoint asked for by the test, sent by the thread.
    bool checkpointAsked = false;
    // Whether clients may interact during the checkpoint; read as the thread sends it.
    bool checkpointInteraction = false;
    bool checkpointSent = false;
    bool checkpointDecided = false;
    Checkpoint checkpointResult = Checkpoint::NoAnswer;
    // The manager dies (die()), or closes every client's connection.
    bool deathAsked = false;
    // After Die the thread still reads the connections but acts on no further request.
    bool dead = false;
    bool closingAsked = false;
    // One line per event, read by record().
    QStringList record;
    QString address;

    // Owned by the manager and freed in the destructor after the thread has ended.
    IceListenObj* listeners = nullptr;
    int listenerCount = 0;
    // [0] is read by the thread, [1] written by the test's calls to cut a poll short.
    int wake[2] = {-1, -1};
    // Atomic because the thread reads it outside the mutex.
    std::atomic<bool> stopping{false};
    std::thread thread;

    void Note(const QString& line) { record << line; }
    Client* ClientOf(SmsConn conn);
    Client* ClientOf(IceConn conn);
    void Run();
    void Turn();
    void Accept(IceListenObj listener);
    void Process(IceConn conn);
    void Drop(Client* client, const QString& why);
    void SendLogout();
    void DecideLogout();
    void SendCheckpoint();
    void DecideCheckpoint();
    void Die();
    void CloseAll();
    void GrantNext();
};

namespace {

// The manager whose thread runs now: libSM has one set of callbacks per
// process, and the tests run one manager at a time.
TestSessionManager::State* g_current = nullptr;

Bool AcceptEveryHost(char* /*hostName*/)
{
    // Accepts every host that asks to connect.
    return True;
}

// Errors are only swallowed here; a broken connection is found and dropped by Process.
void QuietIceError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}
// The default one ends the process: a client that goes away must not end the test.
void QuietIceIOError(IceConn) {}
void QuietSmsError(SmsConn, Bool, int, unsigned long, int, int, SmPointer) {}

// libICE calls this as each connection opens and as it closes, inside accept, close or message
// processing on the thread, so under the mutex; with no manager running the change is ignored.
void WatchConnection(IceConn conn, IcePointer, Bool opening, IcePointer*)
{
    if (!g_current)
        return;
    auto& all = g_current->connections;
    if (opening)
        all.push_back(conn);
    else
        all.erase(std::remove(all.begin(), all.end(), conn), all.end());
}

Status RegisterClient(SmsConn conn, SmPointer data, char* previousId)
{
    auto* client = static_cast<Client*>(data);
    // libSM hands the previous ID over to be freed; it is never reused, each registration gets a
    // fresh ID.
    std::free(previousId);
    char* id = SmsGenerateClientID(conn);
    // Returning 0 refuses the registration.
    if (!id)
        return 0;
    SmsRegisterClientReply(conn, id);
    std::free(id);
    g_current->Note(QStringLiteral("client %1 registered").arg(client->number));
    // A new client saves its state at once, without interaction.
    SmsSaveYourself(conn, SmSaveLocal, False, SmInteractStyleNone, False);
    return 1;
}

void InteractRequest(SmsConn, SmPointer data, int)
{
    auto* client = static_cast<Client*>(data);
    g_current->Note(QStringLiteral("client %1 asks to interact").arg(client->number));
    // Granted at once when nobody interacts, else on the turn of the client before it.
    g_current->interactQueue.push_back(client);
    g_current->GrantNext();
}

void InteractDone(SmsConn, SmPointer data, Bool cancelShutdown)
{
    auto* client = static_cast<Client*>(data);
    g_current->Note(QStringLiteral("client %1 is done interacting%2")
                        .arg(client->number)
                        .arg(cancelShutdown ? QStringLiteral(", the shutdown cancelled") : QString()));
    // The flag stays set and cancels the logout when DecideLogout runs.
    if (cancelShutdown)
        client->cancelled = true;
    if (g_current->interacting == client)
        g_current->interacting = nullptr;
    g_current->GrantNext();
}

void SaveYourselfRequest(SmsConn, SmPointer data, int, Bool, int, Bool, Bool)
{
    // Only noted: a client's own save request starts no save.
    g_current->Note(QStringLiteral("client %1 asks for a save").arg(static_cast<Client*>(data)->number));
}

void SaveYourselfPhase2Request(SmsConn conn, SmPointer)
{
    // Phase 2 is granted at once, without waiting for the other clients.
    SmsSaveYourselfPhase2(conn);
}

void SaveYourselfDone(SmsConn conn, SmPointer data, Bool success)
{
    auto* client = static_cast<Client*>(data);
    g_current->Note(QStringLiteral("client %1 saved itself%2")
                        .arg(client->number)
                        .arg(success ? QString() : QStringLiteral(": it failed")));
    // The first answer after registration only makes the client ready; the save it completes was
    // sent by RegisterClient.
    if (!client->ready) {
        client->ready = true;
        SmsSaveComplete(conn);
        return;
    }
    // A pending checkpoint takes the answer before a logout does; an answer asked for by neither
    // is ignored.
    if (client->checkpointAsked && !client->checkpointAnswered) {
        client->checkpointAnswered = true;
        client->checkpointFailed = !success;
        g_current->DecideCheckpoint();
        return;
    }
    if (!client->asked)
        return;
    client->answered = true;
    client->failed = !success;
    g_current->DecideLogout();
}

void CloseConnection(SmsConn, SmPointer data, int count, char** reasons)
{
    // The reasons are freed unread; the client is dropped and its ICE connection closed.
    SmFreeReasons(count, reasons);
    g_current->Drop(static_cast<Client*>(data), QStringLiteral("closed its connection"));
}

void SetProperties(SmsConn, SmPointer, int count, SmProp** properties)
{
    // Properties are freed and not kept, so GetProperties always returns an empty list.
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}

void DeleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void GetProperties(SmsConn conn, SmPointer)
{
    SmsReturnProperties(conn, 0, nullptr);
}

// Runs when a connection starts the protocol. Numbers are 1, 2, 3 in order of connection, counting
// clients that have left. The callback data is the Client itself, which stays at its address while
// the vector grows because the vector holds owning pointers.
Status NewClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**)
{
    auto client = std::make_unique<Client>();
    client->conn = conn;
    client->number = int(g_current->clients.size()) + 1;
    SmPointer data = client.get();
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
        | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
        | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
        | SmsGetPropertiesProcMask;
    callbacks->register_client = {RegisterClient, data};
    callbacks->interact_request = {InteractRequest, data};
    callbacks->interact_done = {InteractDone, data};
    callbacks->save_yourself_request = {SaveYourselfRequest, data};
    callbacks->save_yourself_phase2_request = {SaveYourselfPhase2Request, data};
    callbacks->save_yourself_done = {SaveYourselfDone, data};
    callbacks->close_connection = {CloseConnection, data};
    callbacks->set_properties = {SetProperties, data};
    callbacks->delete_properties = {DeleteProperties, data};
    callbacks->get_properties = {GetProperties, data};
    g_current->clients.push_back(std::move(client));
    return 1;
}

// libSM and libICE once per process.
bool InitialiseOnce(QString* error)
{
    // The lambda runs only on the first call; later calls return its result and message again.
    static QString failure;
    static const bool done = [] {
        IceSetErrorHandler(QuietIceError);
        IceSetIOErrorHandler(QuietIceIOError);
        SmsSetErrorHandler(QuietSmsError);
        _IceTransNoListen("tcp");
        _IceTransNoListen("unix");
        char message[256] = {};
        // On failure libSM puts its reason in message.
        if (!SmsInitialize("quillon-tests", "1.0", NewClient, nullptr, AcceptEveryHost, sizeof message, message)) {
            failure = QString::fromLocal8Bit(message);
            return false;
        }
        // A failed watch gives false with an empty failure text.
        return IceAddConnectionWatch(WatchConnection, nullptr) != 0;
    }();
    *error = failure;
    return done;
}

} // namespace

Client* TestSessionManager::State::ClientOf(IceConn conn)
{
    for (const auto& client : clients) {
        // Clients that left have no connection and are skipped, so a closed connection maps to
        // nobody.
        if (client->conn && SmsGetIceConnection(client->conn) == conn)
            return client.get();
    }
    return nullptr;
}

void TestSessionManager::State::GrantNext()
{
    // Clients that left while queued are passed over, and the loop goes on to the next one.
    while (!interacting && !interactQueue.empty()) {
        Client* next = interactQueue.front();
        interactQueue.pop_front();
        if (!next->conn)
            continue;
        interacting = next;
        Note(QStringLiteral("client %1 may interact").arg(next->number));
        SmsInteract(next->conn);
    }
}

void TestSessionManager::State::Drop(Client* client, const QString& why)
{
    // A client already dropped is left alone, so a second drop does nothing.
    if (!client->conn)
        return;
    Note(QStringLiteral("client %1 %2").arg(client->number).arg(why));
    IceConn ice = SmsGetIceConnection(client->conn);
    SmsCleanUp(client->conn);
    client->conn = nullptr;
    if (interacting == client)
        interacting = nullptr;
    // No shutdown negotiation: the connection closes at once, even when the peer is already gone.
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    // The dropped client may have held the interaction or been the last awaited answer, so the
    // interaction passes on and both outcomes are decided again.
    GrantNext();
    DecideLogout();
    DecideCheckpoint();
}

void TestSessionManager::State::SendLogout()
{
    // Only clients that are connected and ready are asked, as a shutdown that allows any
    // interaction.
    logoutSent = true;
    Note(QStringLiteral("logout: a shutdown with interaction allowed"));
    for (const auto& client : clients) {
        if (!client->conn || !client->ready)
            continue;
        client->asked = true;
        SmsSaveYourself(client->conn, SmSaveBoth, True, SmInteractStyleAny, False);
    }
    // Decided at once as well, so with no client asked the shutdown goes on straight away.
    DecideLogout();
}

void TestSessionManager::State::DecideLogout()
{
    if (!logoutSent || logoutDecided)
        return;
    bool cancel = false;
    for (const auto& client : clients) {
        if (!client->asked)
            continue;
        // A client that left without its answer leaves the logout open.
        if (!client->answered)
            return;
        // Example: with two asked clients, one saved well and the other cancelled in its
        // interaction before answering, the shutdown is cancelled; a failed save cancels it too.
        cancel = cancel || client->cancelled || client->failed;
    }
    logoutDecided = true;
    decision = cancel ? Logout::Cancelled : Logout::WentThrough;
    Note(cancel ? QStringLiteral("the shutdown is cancelled") : QStringLiteral("the shutdown goes on"));
    // Clients that left hear nothing.
    for (const auto& client : clients) {
        if (!client->conn || !client->asked)
            continue;
        if (cancel)
            SmsShutdownCancelled(client->conn);
        else
            SmsDie(client->conn);
    }
}

void TestSessionManager::State::SendCheckpoint()
{
    checkpointSent = true;
    Note(QStringLiteral("checkpoint: a save while the session goes on, %1")
             .arg(checkpointInteraction ? QStringLiteral("interaction allowed") : QStringLiteral("no interaction")));
    for (const auto& client : clients) {
        // The reset comes before the connection check, so clients that left also lose an earlier
        // checkpoint's state.
        client->checkpointAsked = false;
        client->checkpointAnswered = false;
        client->checkpointFailed = false;
        if (!client->conn || !client->ready)
            continue;
        client->checkpointAsked = true;
        SmsSaveYourself(client->conn, SmSaveBoth, False,
                        checkpointInteraction ? SmInteractStyleAny : SmInteractStyleNone, False);
    }
    DecideCheckpoint();
}

void TestSessionManager::State::DecideCheckpoint()
{
    if (!checkpointSent || checkpointDecided)
        return;
    bool left = false;
    bool failed = false;
    for (const auto& client : clients) {
        if (!client->checkpointAsked)
            continue;
        // Unlike a logout, a client that left without answering does not hold the checkpoint open;
        // it makes the result Left.
        if (!client->checkpointAnswered && client->conn)
            return;
        left = left || !client->checkpointAnswered;
        failed = failed || client->checkpointFailed;
    }
    checkpointDecided = true;
    // Left wins over Failed: one failed save and one client that left give Left.
    checkpointResult = left ? Checkpoint::Left : failed ? Checkpoint::Failed : Checkpoint::Saved;
    Note(left ? QStringLiteral("checkpoint: a client left without its answer")
              : failed ? QStringLiteral("checkpoint: a save failed") : QStringLiteral("checkpoint: all saved"));
    // The session goes on: every client that answered hears the save is over.
    for (const auto& client : clients) {
        if (client->conn && client->checkpointAnswered)
            SmsSaveComplete(client->conn);
    }
}

void TestSessionManager::State::Die()
{
    // What the kernel does to the sockets of a killed process: each ends
    // at once, nothing said. The ends are read (and the clients dropped)
    // on the next turns.
    dead = true;
    Note(QStringLiteral("the manager dies"));
    for (IceConn conn : connections)
        ::shutdown(IceConnectionNumber(conn), SHUT_RDWR);
    for (int i = 0; i < listenerCount; ++i)
        ::shutdown(IceGetListenConnectionNumber(listeners[i]), SHUT_RDWR);
}

void TestSessionManager::State::CloseAll()
{
    Note(QStringLiteral("the manager closes every connection"));
    // Drop also closes each ICE connection and re-decides a pending logout or checkpoint.
    for (const auto& client : clients) {
        if (client->conn)
            Drop(client.get(), QStringLiteral("is closed by the manager"));
    }
}

void TestSessionManager::State::Accept(IceListenObj listener)
{
    IceAcceptStatus status;
    // The new connection joins connections through WatchConnection; its protocol setup comes later
    // in Process.
    IceConn conn = IceAcceptConnection(listener, &status);
    if (!conn)
        Note(QStringLiteral("a connection was refused (%1)").arg(int(status)));
}

void TestSessionManager::State::Process(IceConn conn)
{
    // May call the libSM callbacks above, which change clients, the queue and the decisions.
    const IceProcessMessagesStatus status = IceProcessMessages(conn, nullptr, nullptr);
    if (status == IceProcessMessagesSuccess) {
        const IceConnectStatus connect = IceConnectionStatus(conn);
        if (connect != IceConnectRejected && connect != IceConnectIOError)
            return;
    }
    // With ConnectionClosed the connection is already gone and is not closed a second time.
    if (status == IceProcessMessagesConnectionClosed)
        return;
    // A registered client is dropped; a connection that never became a client is just closed.
    if (Client* client = ClientOf(conn)) {
        Drop(client, QStringLiteral("is gone"));
        return;
    }
    IceSetShutdownNegotiation(conn, False);
    IceCloseConnection(conn);
}

void TestSessionManager::State::Turn()
{
    // Layout: the pipe at 0, then the listeners, then the watched connections; with two listeners
    // and three connections, connection i sits at 3 + i.
    std::vector<pollfd> fds;
    fds.push_back({wake[0], POLLIN, 0});
    // A dead manager's listeners report their end for good: not looked at.
    const int listening = dead ? 0 : listenerCount;
    for (int i = 0; i < listening; ++i)
        fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
    std::vector<IceConn> watched;
    {
        // A snapshot, since processing adds and removes connections while the loop runs.
        std::lock_guard<std::mutex> lock(mutex);
        watched = connections;
    }
    for (IceConn conn : watched)
        fds.push_back({IceConnectionNumber(conn), POLLIN, 0});
    // On a poll error (for instance an interrupted call) the turn ends and the next one polls
    // again.
    if (::poll(fds.data(), nfds_t(fds.size()), kPollMs) < 0)
        return;

    std::lock_guard<std::mutex> lock(mutex);
    if (fds[0].revents) {
        char drain[64];
        // The pipe does not block, so reading stops when it is empty; several wake bytes make one
        // wake-up.
        while (::read(wake[0], drain, sizeof drain) > 0) {
        }
    }
    for (int i = 0; i < listening; ++i) {
        if (fds[size_t(1 + i)].revents)
            Accept(listeners[i]);
    }
    for (size_t i = 0; i < watched.size(); ++i) {
        const pollfd& fd = fds[size_t(1 + listening) + i];
        // One that closed in the meantime is no longer among them.
        if (fd.revents && std::find(connections.begin(), connections.end(), watched[i]) != connections.end())
            Process(watched[i]);
    }
    // Death comes before every other request, and once dead the manager acts on none.
    if (deathAsked && !dead) {
        Die();
        return;
    }
    if (dead)
        return;
    if (closingAsked) {
        // Cleared so that each request closes the connections once.
        closingAsked = false;
        CloseAll();
    }
    if (logoutAsked && !logoutSent)
        SendLogout();
    if (checkpointAsked && !checkpointSent)
        SendCheckpoint();
}

void TestSessionManager::State::Run()
{
    // Each turn waits at most kPollMs, so stopping is seen within that time even without a wake
    // byte.
    while (!stopping.load())
        Turn();
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& client : clients) {
        if (client->conn)
            SmsCleanUp(client->conn);
        client->conn = nullptr;
    }
    // A copy, since each close removes its connection from the list through WatchConnection.
    const std::vector<IceConn> open = connections;
    for (IceConn conn : open) {
        IceSetShutdownNegotiation(conn, False);
        IceCloseConnection(conn);
    }
}

TestSessionManager::TestSessionManager()
    : m_state(std::make_unique<State>())
{
}

TestSessionManager::~TestSessionManager()
{
    if (m_state->thread.joinable()) {
        // The wake byte makes the poll return now instead of after up to kPollMs.
        m_state->stopping.store(true);
        [[maybe_unused]] const ssize_t n = ::write(m_state->wake[1], "x", 1);
        m_state->thread.join();
    }
    if (m_state->listeners)
        IceFreeListenObjs(m_state->listenerCount, m_state->listeners);
    // Cleared only when it is this manager's, so a second manager refused by start leaves the
    // running one in place.
    if (g_current == m_state.get())
        g_current = nullptr;
    for (const int fd : m_state->wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool TestSessionManager::start()
{
    // libSM has one set of callbacks per process, so a second manager is refused.
    if (g_current) {
        qWarning("one session manager at a time");
        return false;
    }
    QString error;
    if (!InitialiseOnce(&error)) {
        qWarning("the session management library could not be set up: %s", qPrintable(error));
        return false;
    }
    char message[256] = {};
    if (!IceListenForConnections(&m_state->listenerCount, &m_state->listeners, sizeof message, message)) {
        qWarning("the session manager cannot listen: %s", message);
        return false;
    }
    for (int i = 0; i < m_state->listenerCount; ++i)
        IceSetHostBasedAuthProc(m_state->listeners[i], AcceptEveryHost);
    // The listeners' network IDs in one string, which clients take from SESSION_MANAGER.
    char* ids = IceComposeNetworkIdList(m_state->listenerCount, m_state->listeners);
    m_state->address = QString::fromLocal8Bit(ids);
    std::free(ids);
    // Non-blocking so that Turn can drain it; close-on-exec so that started programs do not
    // inherit it.
    if (::pipe2(m_state->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("the session manager has no pipe");
        return false;
    }
    // Set before the thread starts, so the callbacks always find the manager.
    g_current = m_state.get();
    m_state->thread = std::thread([state = m_state.get()] { state->Run(); });
    return true;
}

QString TestSessionManager::address() const
{
    return m_state->address;
}

QProcessEnvironment TestSessionManager::environment(QProcessEnvironment env) const
{
    // The environment is taken by value and returned with SESSION_MANAGER set.
    env.insert(QStringLiteral("SESSION_MANAGER"), m_state->address);
    return env;
}

bool TestSessionManager::waitForClients(int count, int timeoutMs)
{
    return waitFor(
        [this, count] {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            // Counts clients that are connected and ready, that is registered and done with their
            // first save.
            return std::count_if(m_state->clients.begin(), m_state->clients.end(),
                                 [](const std::unique_ptr<Client>& client) { return client->conn && client->ready; })
                >= count;
        },
        timeoutMs);
}

void TestSessionManager::logOut()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Only the flag: the thread sends the logout on its next turn, and a second call after it
        // was sent does nothing.
        m_state->logoutAsked = true;
    }
    [[maybe_unused]] const ssize_t n = ::write(m_state->wake[1], "x", 1);
}

TestSessionManager::Logout TestSessionManager::waitForLogout(int timeoutMs)
{
    waitFor(
        [this] {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            return m_state->logoutDecided;
        },
        timeoutMs);
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // NoAnswer when the outcome was not decided in time; it may still be decided later.
    return m_state->logoutDecided ? m_state->decision : Logout::NoAnswer;
}

void TestSessionManager::checkpoint(bool interaction)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Each call starts a new checkpoint and replaces one still undecided.
        m_state->checkpointAsked = true;
        m_state->checkpointInteraction = interaction;
        m_state->checkpointSent = false;
        m_state->checkpointDecided = false;
        m_state->checkpointResult = Checkpoint::NoAnswer;
    }
    [[maybe_unused]] const ssize_t n = ::write(m_state->wake[1], "x", 1);
}

TestSessionManager::Checkpoint TestSessionManager::waitForCheckpoint(int timeoutMs)
{
    waitFor(
        [this] {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            return m_state->checkpointDecided;
        },
        timeoutMs);
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->checkpointDecided ? m_state->checkpointResult : Checkpoint::NoAnswer;
}

void TestSessionManager::die()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Acted on by the thread on its next turn, before any other request.
        m_state->deathAsked = true;
    }
    [[maybe_unused]] const ssize_t n = ::write(m_state->wake[1], "x", 1);
}

void TestSessionManager::closeConnections()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->closingAsked = true;
    }
    [[maybe_unused]] const ssize_t n = ::write(m_state->wake[1], "x", 1);
}

bool TestSessionManager::waitUntilNoClients(int timeoutMs)
{
    return waitFor(
        [this] {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            // Also true when no client ever connected.
            return std::none_of(m_state->clients.begin(), m_state->clients.end(),
                                [](const std::unique_ptr<Client>& client) { return client->conn != nullptr; });
        },
        timeoutMs);
}

QStringList TestSessionManager::record() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    QStringList lines = m_state->record;
    // The address line is added on each call and not stored in the record.
    if (!m_state->address.isEmpty())
        lines.prepend(QStringLiteral("listening at %1").arg(m_state->address));
    return lines;
}
