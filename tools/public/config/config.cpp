/*
 * Holds the process-wide settings of the input method behind one mutex: values described by a key
 * table are loaded from the settings file into m_values, changed through generic setters, and
 * saved back. Every change marks its settings key in m_changed, and a key whose descriptor has a
 * change name is also queued in m_pending for SendDbusMsg(). A save overwrites only the keys in
 * m_changed and adds the others only where the file lacks them. Keys drop out of m_changed only
 * once the file is written, so a failed save keeps them for the next attempt. The server address
 * comes from "server.ini", and a typed domain is written to a separate domain file. Methods ending
 * in "Locked" expect m_mutex held by their caller.
 */
#include "config.h"

#include "configbus.h"
#include "configinfo.h"
#include "atomicfile.h"
#include "boundedlog.h"
#include "corereasontext.h"
#include "dbusmessager.h"
#include "settingchangerouter.h"
#include "settingsfile.h"
#include "settingsreader.h"
#include "utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

// Set by Instance() the first time it runs.
Config* Config::m_instance = nullptr;

namespace {

const QString kServerFileName = QStringLiteral("server.ini");
// Name of the file that saveServerConfigLocked() writes the typed domain to, separate from
// "server.ini".
const QString kDomainFileName = QStringLiteral("server");
const QString kSchemeListFileName = QStringLiteral("SpFileSchemeList.ini");
// The text handed to the notice hook when a typed domain is refused at save.
const QString kInvalidDomainNotice = QStringLiteral("域名配置错误!");
// Bits of "key_pair_candidate_page" that are always on ("-"/"=" and Page Up/Down).
constexpr int kFixedPageKeys = 0x90;
// Alternatives among the "ci_option" bits: setting one clears the others.
constexpr int kCiOptionGroup = 0x1C;
// Candidate expansion is capped at this many lines by both the getter and the setter.
constexpr int kMaxExpandLines = 4;
// SetCandidatesNum() accepts only counts from kMinCandidates to kMaxCandidates, both ends
// included.
constexpr int kMinCandidates = 3;
constexpr int kMaxCandidates = 9;

// The hook has its own mutex, separate from m_mutex, so notifyInvalidDomain() can read it after
// the store's lock is released.
std::mutex g_hookMutex;
Config::NoticeHook g_noticeHook;

QString settingsKey(const ConfigKeyDescriptor& d)
{
    // Group and key joined with a slash, e.g. group "basic" and key "x" give "basic/x".
    return QLatin1String(d.group) + QLatin1Char('/') + QLatin1String(d.key);
}

QString decodeBase64Text(const QString& stored)
{
    // Lenient on purpose: characters outside the alphabet are skipped.
    return QString::fromUtf8(QByteArray::fromBase64(stored.toLatin1()));
}

// A text written by another program without quotes comes back as a list
// when it holds commas; keep it as the text it was.
QString readText(const QSettings& settings, const QString& key, const QString& fallback)
{
    // QSettings reads an unquoted "a,b" as the list ["a","b"]; joining with commas gives back
    // "a,b".
    const QVariant value = settings.value(key, fallback);
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

QString defaultText(const ConfigKeyDescriptor& d)
{
    // A descriptor without a text default yields an empty string.
    return QString::fromUtf8(d.textDefault ? d.textDefault : "");
}

// Saves `file`; why it stays as it was, in the user's words, or empty when
// it was written. The log keeps the details.
QString SaveOrSayWhy(SettingsFile& file)
{
    // An empty result means the file was written; on failure the details go to the log and
    // CoreReasonText::Replace() supplies the user-facing reason.
    if (file.save())
        return QString();
    Utils::WriteLogToFile(QStringLiteral("settings file left as it was:%1").arg(file.errorString()));
    return CoreReasonText::Replace(file.reason(), file.reasonPath());
}

} // namespace

// ---------------------------------------------------------------------------
// Creation, loading and saving

Config* Config::Instance()
{
    // A function-local static is initialised once even with concurrent callers; the store is never
    // deleted.
    static Config* const instance = [] {
        Config* store = new Config();
        m_instance = store;
        return store;
    }();
    return instance;
}

Config::Config()
{
    LoadConfig();
}

void Config::SetNoticeHook(NoticeHook hook)
{
    // Replacing the hook affects only later notices; one already copied out by
    // notifyInvalidDomain() still runs.
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_noticeHook = std::move(hook);
}

void Config::notifyInvalidDomain() const
{
    // The hook is copied under the lock and called after it is released; std::mutex is not
    // recursive, so a hook that calls SetNoticeHook() would otherwise deadlock.
    NoticeHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_noticeHook;
    }
    if (hook)
        hook(kInvalidDomainNotice);
}

void Config::LoadConfig()
{
    Lock lock(m_mutex);
    // What is in memory now is what the file holds.
    m_changed.clear();
    // Defaults come first because loadServerFileLocked() may mark the client private and zero the
    // numpad option, which loadSettingsLocked() then uses as its fallback.
    makeDefaultLocked();
    loadServerFileLocked();
    // A domain typed since the last load is dropped: m_domainChanged is cleared, so the next save
    // does not write it.
    m_domainChanged = false;
    loadSettingsLocked();
    // The URL is built only after the server file has been read, so it uses that file's scheme,
    // port and host.
    buildServerUrlLocked();
    m_scaleFactor = 1.0;
}

void Config::MakeDefault()
{
    Lock lock(m_mutex);
    // Only the server fields, the selected word libraries and the numpad option return to
    // defaults; the other settings keep their values.
    makeDefaultLocked();
}

void Config::LoadDefaultConfigFromInstallPath()
{
    Lock lock(m_mutex);
    loadServerFileLocked();
}

void Config::LoadServerConfig()
{
    Lock lock(m_mutex);
    buildServerUrlLocked();
}

void Config::makeDefaultLocked()
{
    m_scheme = defaultConfig.server_scheme;
    m_port = defaultConfig.server_port;
    m_host = defaultConfig.server_host;
    m_values.setText(ConfigId::SelectedWordlibs, defaultConfig.selected_wordlibs);
    m_values.setInteger(ConfigId::NumpadSelectEnabled,
                        m_privateClient ? 0 : defaultConfig.numpad_select_enabled);
}

void Config::loadServerFileLocked()
{
    m_scheme = defaultConfig.server_scheme;
    m_port = defaultConfig.server_port;
    m_host = defaultConfig.server_host;
    // The domain text starts as the host, so an unchanged domain page shows the host in use.
    m_domainText = m_host;

    SettingsReader server(configDirPath() + kServerFileName);
    // Without a regular "server.ini", the built-in defaults set above stay in force.
    if (server.found() != RegularFile::Found::File)
        return;
    m_scheme = server->value(QStringLiteral("server/scheme"), m_scheme).toString();
    m_port = server->value(QStringLiteral("server/port"), m_port).toString();
    m_host = server->value(QStringLiteral("server/addr"), m_host).toString();
    // What the file says becomes the default from now on, also for a later
    // load after the file is gone (and for the advanced page's domain hint).
    defaultConfig.server_scheme = m_scheme;
    defaultConfig.server_port = m_port;
    defaultConfig.server_host = m_host;
    const QString type = server->value(QStringLiteral("client/typename"), QString()).toString();
    // Any type name starting with "private", e.g. "private-x", makes the client private; this
    // method never sets the flag back to false.
    if (type.startsWith(QLatin1String("private"))) {
        m_privateClient = true;
        m_values.setInteger(ConfigId::NumpadSelectEnabled, 0);
    }
}

void Config::buildServerUrlLocked()
{
    QUrl url;
    url.setHost(m_host, QUrl::DecodedMode);
    // The port is stored as text; text that is not a number gives toInt() 0, and the URL gets port
    // 0.
    url.setPort(m_port.toInt());
    url.setScheme(m_scheme);
    m_url = url;
}

void Config::loadSettingsLocked()
{
    SettingsReader file(configFilePath());
    // Colour defaults are collected again on each load, so m_defaultColorMap always matches the
    // key table.
    m_defaultColorMap.clear();
    const ConfigKeyDescriptor* table = configKeyTable();
    for (std::size_t i = 0; i < kConfigKeyCount; ++i) {
        const ConfigKeyDescriptor& d = table[i];
        // Keys without CONFIG_LOADED keep whatever m_values already holds.
        if (!(d.flags & CONFIG_LOADED))
            continue;
        const QString key = settingsKey(d);
        switch (d.kind) {
        case ConfigKind::Int: {
            int fallback = d.intDefault;
            // The numpad fallback is the value set just before, which is 0 for a private client.
            if (d.id == ConfigId::NumpadSelectEnabled)
                fallback = m_values.integer(d.id);
            else if (d.id == ConfigId::ShowDomainOption && m_privateClient)
                fallback = 0;
            int value = file->value(key, fallback).toInt();
            if (d.id == ConfigId::KeyPairCandidatePage)
                value |= kFixedPageKeys;
            m_values.setInteger(d.id, value);
            break;
        }
        case ConfigKind::Text: {
            // The word-library fallback is the value makeDefaultLocked() set, not the table's text
            // default.
            const QString fallback = d.id == ConfigId::SelectedWordlibs ? m_values.text(d.id) : defaultText(d);
            m_values.setText(d.id, readText(file.settings(), key, fallback));
            break;
        }
        case ConfigKind::Base64Text: {
            // The default is encoded first so that decoding below yields the default text when the
            // key is missing.
            const QString fallback = EncodeBase64(defaultText(d));
            m_values.setText(d.id, decodeBase64Text(readText(file.settings(), key, fallback)));
            break;
        }
        case ConfigKind::Colour: {
            const QString name = QLatin1String(d.key);
            m_defaultColorMap.insert(name, d.intDefault);
            // Colours are held by bare key name, without the group, both in memory and in the
            // default map.
            m_values.colours().insert(name, file->value(key, d.intDefault).toInt());
            break;
        }
        }
    }
}

bool Config::writeSettingsLocked()
{
    SettingsFile settings(configFilePath());
    QStringList written;
    const ConfigKeyDescriptor* table = configKeyTable();
    for (std::size_t i = 0; i < kConfigKeyCount; ++i) {
        const ConfigKeyDescriptor& d = table[i];
        // Colours are skipped here and written by the loop below, under "skin/".
        if (!(d.flags & CONFIG_SAVED) || d.kind == ConfigKind::Colour)
            continue;
        QVariant value;
        switch (d.kind) {
        case ConfigKind::Int:
            value = m_values.integer(d.id);
            break;
        case ConfigKind::Text:
            value = m_values.text(d.id);
            break;
        case ConfigKind::Base64Text:
            value = EncodeBase64(m_values.text(d.id));
            break;
        case ConfigKind::Colour:
            break;
        }
        putLocked(settings, d, value, written);
    }
    QMap<QString, int>& colours = m_values.colours();
    for (auto it = m_defaultColorMap.cbegin(); it != m_defaultColorMap.cend(); ++it) {
        const QString key = QStringLiteral("skin/") + it.key();
        // A default colour missing from memory is added as 0 and marked changed, so the file gets
        // an explicit 0.
        if (!colours.contains(it.key())) {
            colours.insert(it.key(), 0);
            markChangedLocked(key);
        }
        putLocked(settings, key, colours.value(it.key()), written);
    }
    // The written list covers only the keys that were overwritten; those are the keys cleared from
    // m_changed on success.
    return saveChangedLocked(settings, written);
}

void Config::markChangedLocked(const QString& key)
{
    m_changed.insert(key);
}

void Config::markChangedLocked(ConfigId id)
{
    const ConfigKeyDescriptor& d = configKey(id);
    markChangedLocked(settingsKey(d));
}

void Config::putLocked(SettingsFile& file, const ConfigKeyDescriptor& d, const QVariant& value,
                       QStringList& written) const
{
    putLocked(file, settingsKey(d), value, written);
    // The copy follows its setting: written where that is, kept where it is kept.
    if (!(d.flags & CONFIG_MODE_COPY))
        return;
    const QString copy = QStringLiteral("mode/") + QLatin1String(d.key);
    // The "mode/" copy is overwritten only when its own setting changed; otherwise it is only
    // added where missing, just like the setting.
    if (m_changed.contains(settingsKey(d)))
        file.setValue(copy, value);
    else
        file.setValueIfMissing(copy, value);
}

void Config::putLocked(SettingsFile& file, const QString& key, const QVariant& value, QStringList& written) const
{
    // A changed key overwrites the file's value and is listed for clearing; any other key is
    // written only when the file lacks it, so values kept there by other programs stay.
    if (m_changed.contains(key)) {
        file.setValue(key, value);
        written << key;
    } else {
        file.setValueIfMissing(key, value);
    }
}

bool Config::saveChangedLocked(SettingsFile& file, const QStringList& written)
{
    const QString failure = SaveOrSayWhy(file);
    // On failure m_changed keeps every key, so the next save writes them again.
    if (!failure.isEmpty())
        return noteSaveLocked(false, failure);
    for (const QString& key : written)
        m_changed.remove(key);
    return noteSaveLocked(true, QString());
}

bool Config::noteSaveLocked(bool written, const QString& failure)
{
    // m_saveFailure always holds the reason of the latest save: empty after a success.
    m_saveFailure = failure;
    return written;
}

// Lets code that saves state outside the store report its result in SaveFailure().
bool Config::NoteStateSave(const QString& failure)
{
    Config* store = Instance();
    Lock lock(store->m_mutex);
    return store->noteSaveLocked(failure.isEmpty(), failure);
}

QString Config::SaveFailure() const
{
    Lock lock(m_mutex);
    return m_saveFailure;
}

bool Config::SaveConfig()
{
    bool saved = false;
    DomainSave domain = DomainSave::Unchanged;
    {
        Lock lock(m_mutex);
        // The domain file is left alone when the settings file was not
        // written: a save is all of it or none of it, as far as it goes.
        saved = writeSettingsLocked();
        // The domain file is only attempted after the settings file was written.
        if (saved)
            domain = saveServerConfigLocked();
    }
    // The notice is sent after the lock is released, so a hook that reads the store does not
    // deadlock on m_mutex.
    if (domain == DomainSave::Refused)
        notifyInvalidDomain();
    // True only when the settings were written and the domain was either unchanged or written;
    // Refused and Failed both give false.
    return saved && (domain == DomainSave::Unchanged || domain == DomainSave::Written);
}

bool Config::SaveWordlibConfig()
{
    Lock lock(m_mutex);
    SettingsFile settings(configFilePath());
    QStringList written;
    // Only the selected word libraries go to the file; other changed keys stay in m_changed.
    putLocked(settings, configKey(ConfigId::SelectedWordlibs), m_values.text(ConfigId::SelectedWordlibs), written);
    return saveChangedLocked(settings, written);
}

bool Config::SavePhraseConfig()
{
    Lock lock(m_mutex);
    SettingsFile settings(configFilePath());
    QStringList written;
    const ConfigKeyDescriptor* table = configKeyTable();
    for (std::size_t i = 0; i < kConfigKeyCount; ++i) {
        // Only keys flagged CONFIG_PHRASE_SAVED are written, each read as an integer.
        if (table[i].flags & CONFIG_PHRASE_SAVED)
            putLocked(settings, table[i], m_values.integer(table[i].id), written);
    }
    return saveChangedLocked(settings, written);
}

// ---------------------------------------------------------------------------
// Resetting a page

void Config::resetPageLocked(ConfigPage page)
{
    const ConfigKeyDescriptor* table = configKeyTable();
    for (std::size_t i = 0; i < kConfigKeyCount; ++i) {
        const ConfigKeyDescriptor& d = table[i];
        // Colours are skipped here; only resetDefaultOptionSkin() restores them, through the
        // colour map.
        if (d.page != page || d.kind == ConfigKind::Colour)
            continue;
        // Every reset key is marked changed and announced, even when its value was already the
        // default.
        if (d.kind == ConfigKind::Int)
            assignLocked(d.id, d.intDefault, true);
        else
            assignLocked(d.id, defaultText(d), true);
    }
}

void Config::resetDefaultOptionBasic()
{
    Lock lock(m_mutex);
    resetPageLocked(ConfigPage::Basic);
    m_fuzzyEnabled = defaultConfig.enablefuzzy != 0;
    // These two values live in memory only and are never written to the file.
    m_superSimple = true;
}

void Config::resetDefaultOptionAdvanced()
{
    Lock lock(m_mutex);
    resetPageLocked(ConfigPage::Advanced);
}

void Config::resetDefaultOptionSkin()
{
    Lock lock(m_mutex);
    resetPageLocked(ConfigPage::Skin);
    setColorMapLocked(m_defaultColorMap);
}

void Config::resetDefaultOptionWubi()
{
    Lock lock(m_mutex);
    resetPageLocked(ConfigPage::Wubi);
}

void Config::resetDefaultOptionAbout()
{
    Lock lock(m_mutex);
    resetPageLocked(ConfigPage::About);
}

// These pages keep no settings in the store.
void Config::resetDefaultOptionWordLib() {}
// Empty on purpose: these pages keep no settings in the store.
void Config::resetDefaultOptionAccount() {}
void Config::resetDefaultOptionFeedback() {}

// ---------------------------------------------------------------------------
// Pending changes and their announcement

QMap<QString, QVariant> Config::PendingChanges() const
{
    Lock lock(m_mutex);
    // A copy: later changes do not show in it, and SendDbusMsg() alone empties the queue.
    return m_pending;
}

Config::Held Config::Hold(const QList<ConfigId>& ids) const
{
    Lock lock(m_mutex);
    Held held;
    held.ids = ids;
    // Every value is copied, but only the listed ids have their changed and pending state
    // recorded, and only those are restored by PutBack().
    held.values = m_values;
    for (const ConfigId id : ids) {
        const ConfigKeyDescriptor& d = configKey(id);
        if (m_changed.contains(settingsKey(d)))
            held.changed.insert(settingsKey(d));
        if (d.changeName && m_pending.contains(QLatin1String(d.changeName)))
            held.pending.insert(QLatin1String(d.changeName), m_pending.value(QLatin1String(d.changeName)));
    }
    return held;
}

void Config::PutBack(const Held& held)
{
    Lock lock(m_mutex);
    for (const ConfigId id : held.ids) {
        const ConfigKeyDescriptor& d = configKey(id);
        switch (d.kind) {
        case ConfigKind::Int:
            m_values.setInteger(id, held.values.integer(id));
            break;
        case ConfigKind::Text:
        case ConfigKind::Base64Text:
            m_values.setText(id, held.values.text(id));
            break;
        case ConfigKind::Colour:
            m_values.colours().insert(QLatin1String(d.key), held.values.colours().value(QLatin1String(d.key)));
            break;
        }
        const QString key = settingsKey(d);
        // Both directions are restored: a key marked changed after Hold() is unmarked again, and a
        // pending entry added since is removed.
        if (held.changed.contains(key))
            m_changed.insert(key);
        else
            m_changed.remove(key);
        if (!d.changeName)
            continue;
        const QString name = QLatin1String(d.changeName);
        if (held.pending.contains(name))
            m_pending.insert(name, held.pending.value(name));
        else
            m_pending.remove(name);
    }
}

void Config::SendDbusMsg(const QStringList& unsaved)
{
    QMap<QString, QVariant> pending;
    {
        Lock lock(m_mutex);
        // The whole queue is taken at once, and names in unsaved are moved back. With {a, b}
        // pending and unsaved ["b"], a is sent and b stays for a later call.
        pending.swap(m_pending);
        for (const QString& name : unsaved) {
            const auto it = pending.find(name);
            if (it == pending.end())
                continue;
            m_pending.insert(name, it.value());
            pending.erase(it);
        }
    }
    // Sent after the lock is released, and only when something is left.
    if (!pending.isEmpty())
        SettingChangeRouter::Send(pending);
}

void Config::CallCandibarToReloadAllConfig()
{
    DbusMessager::SendCandibarIntChange(QStringLiteral("ReloadConfig"), 1);
}

void Config::SendLoginStateChangeDbusMsg(const QString& name, const QString& value)
{
    // An empty name sends nothing.
    if (!name.isEmpty())
        ConfigBus::instance()->valueChanged(name, value);
}

void Config::OpenUOSFcitxConfig()
{
    ConfigBus::instance()->valueChanged(QStringLiteral("openFcitxConfig"), 1);
}

void Config::WriteCandibarLog(const QString& text)
{
    const QString dir = configDirPath() + QStringLiteral("logs/");
    // The logs directory is created on each call, so a removed directory comes back.
    QDir().mkpath(dir);
    // Each line is the local time, a colon, the text and a newline; month and day are not
    // zero-padded.
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-M-d hh:mm:ss"))
        + QLatin1Char(':') + text + QLatin1Char('\n');
    BoundedLog::append(dir + QStringLiteral("quillon-candibar-log"), line.toUtf8());
}

// ---------------------------------------------------------------------------
// Generic access behind the named getters and setters

int Config::intValue(ConfigId id) const
{
    Lock lock(m_mutex);
    return m_values.integer(id);
}

QString Config::textValue(ConfigId id) const
{
    Lock lock(m_mutex);
    return m_values.text(id);
}

void Config::setInt(ConfigId id, int value)
{
    Lock lock(m_mutex);
    // All named setters come through here, so every one marks its key changed and queues it for
    // announcement.
    assignLocked(id, value, true);
}

void Config::setText(ConfigId id, const QString& value)
{
    Lock lock(m_mutex);
    assignLocked(id, value, true);
}

void Config::setBits(ConfigId id, int bits)
{
    Lock lock(m_mutex);
    // Sets bits without clearing others: setting 0x04 on 0x01 gives 0x05.
    assignLocked(id, m_values.integer(id) | bits, true);
}

void Config::clearBits(ConfigId id, int bits)
{
    Lock lock(m_mutex);
    // Clears only the given bits: clearing 0x04 from 0x05 gives 0x01.
    assignLocked(id, m_values.integer(id) & ~bits, true);
}

// The switch of a shortcut row goes out together with the row's letter, so
// the engine never sees one without the other.
void Config::setUseKey(ConfigId use, ConfigId letter, int value)
{
    Lock lock(m_mutex);
    assignLocked(use, value, true);
    // The letter is queued with its current value even though it did not change.
    recordLocked(letter);
}

void Config::assignLocked(ConfigId id, const QVariant& value, bool record)
{
    const ConfigKeyDescriptor& d = configKey(id);
    // The key counts as changed even when the new value equals the old.
    markChangedLocked(id);
    switch (d.kind) {
    case ConfigKind::Int:
        m_values.setInteger(id, value.toInt());
        break;
    case ConfigKind::Text:
    case ConfigKind::Base64Text:
        m_values.setText(id, value.toString());
        break;
    case ConfigKind::Colour:
        m_values.colours().insert(QLatin1String(d.key), value.toInt());
        break;
    }
    // With record false the change is saved at the next save but never announced.
    if (record)
        recordLocked(id);
}

void Config::recordLocked(ConfigId id)
{
    const ConfigKeyDescriptor& d = configKey(id);
    // Keys without a change name are saved but never announced.
    if (!d.changeName)
        return;
    QVariant value;
    switch (d.kind) {
    case ConfigKind::Int:
        value = m_values.integer(id);
        break;
    case ConfigKind::Text:
        value = m_values.text(id);
        break;
    case ConfigKind::Base64Text:
        // A Base64 key is announced in its stored, encoded form, not as plain text.
        value = EncodeBase64(m_values.text(id));
        break;
    case ConfigKind::Colour:
        value = m_values.colours().value(QLatin1String(d.key));
        break;
    }
    // A later change to the same key replaces the queued value, so only the latest one is sent.
    m_pending.insert(QLatin1String(d.changeName), value);
}

// The macros produce one-line accessors that only forward to intValue() and setInt(), so each
// accessor takes the lock and marks the key like any other setter.
#define CONFIG_INT_GETTER(getter, id)                                                              \
    int Config::getter() const { return intValue(ConfigId::id); }
#define CONFIG_INT_SETTER(setter, id)                                                              \
    void Config::setter(int value) { setInt(ConfigId::id, value); }
#define CONFIG_INT_ACCESSORS(getter, setter, id)                                                   \
    CONFIG_INT_GETTER(getter, id)                                                                  \
    CONFIG_INT_SETTER(setter, id)

// [basic]
CONFIG_INT_ACCESSORS(GetPanelFontsize, SetPanelFontsize, SkinFont)
CONFIG_INT_ACCESSORS(GetShortcutIndex, SetShortCutIndex, ShortcutIndex)
CONFIG_INT_ACCESSORS(GetCharacterFrequenceIndex, SetCharacterFrequenceIndex, ZiRate)
CONFIG_INT_ACCESSORS(GetPhraseFrequenceIndex, SetPhraseFrequeceIndex, CiRate)
CONFIG_INT_ACCESSORS(GetPinyinMode, SetPInyinMode, PinyinMode)
CONFIG_INT_GETTER(hz_option, HzOption)
CONFIG_INT_ACCESSORS(hz_output_mode, set_hz_output_mode, HzOutputMode)
CONFIG_INT_ACCESSORS(startup_with_english_input, set_startup_with_english_input, StartupWithEnglishInput)
CONFIG_INT_ACCESSORS(first_letter_input_min_hz, set_first_letter_input_min_hz, FirstLetterInputMinHz)
CONFIG_INT_ACCESSORS(default_chinese_input_mode, set_default_chinese_input_mode, DefaultChineseInputMode)
CONFIG_INT_ACCESSORS(GetFuzzySwitch, SetFuzzySwitch, EnableFuzzy)
CONFIG_INT_ACCESSORS(GetFuzzyConfig, SetFuzzyConfig, FuzzyConfig)

// [mode]
CONFIG_INT_ACCESSORS(GetInputMode, SetInputMode, WubiMode)
CONFIG_INT_ACCESSORS(GetUModeFlag, SetUModeFlag, EnableUMode)
CONFIG_INT_ACCESSORS(GetIModeFlag, SetIModeFlag, EnableIMode)
CONFIG_INT_ACCESSORS(GetSmartPhrase, SetSmartPharse, EnableIntelligentWord)
CONFIG_INT_ACCESSORS(GetPhoneCorrectSwitch, SetPhoneCorrectSwitch, Proofread)
CONFIG_INT_ACCESSORS(GetPhoneCorrectConfig, SetPhoneCorrectConfig, ProofreadMask)
CONFIG_INT_ACCESSORS(GetPhraseSuggestionFlag, SetPhraseSuggestionFlag, EnableSuggestion)
CONFIG_INT_ACCESSORS(GetSuggestSyllable, SetSuggestSyllable, SuggestSyllableLocation)
CONFIG_INT_ACCESSORS(GetSuggestWordLocation, SetSuggestWordLocation, SuggestWordLocation)
CONFIG_INT_ACCESSORS(GetSuggestWordCount, SetSuggestWordCount, SuggestWordCount)
CONFIG_INT_ACCESSORS(GetFiveUniqueFlag, SetFiveUniqueFlag, WubiFiveUnique)
CONFIG_INT_ACCESSORS(GetFourUniqueFlag, SetFourUniqueFlag, WubiFourUnique)
CONFIG_INT_ACCESSORS(GetWBVersion, SetWBVersion, WubiVersion)
CONFIG_INT_ACCESSORS(GetIsWBHint, SetIsWBHint, WubiHint)
CONFIG_INT_ACCESSORS(GetWBEnterCancel, SetWBEnterCancel, WubiEnterCancel)
CONFIG_INT_ACCESSORS(GetWbNoCandidateCancel, SetWBNoCandidateCancel, WubiNoCandidateCancel)
CONFIG_INT_ACCESSORS(UseDynamicWubiRate, SetUseDynamicWubiRate, DynamicWubiRate)

// [phrase]
CONFIG_INT_ACCESSORS(GetIsUseSysPhrase, SetIsUseSysPhrase, UseSysPhrase)
CONFIG_INT_ACCESSORS(GetIsUseCustomzizePhrase, SetIsUseCustomizePhrase, EnableCustomPhrase)
CONFIG_INT_ACCESSORS(GetDefaultPhrasePosition, SetDefaultPhrasePosition, CustomPhraseDisplayPos)

// [advanced]
CONFIG_INT_ACCESSORS(key_change_mode, set_key_change_mode, KeyChangeMode)
CONFIG_INT_GETTER(key_pair_candidate_page, KeyPairCandidatePage)
CONFIG_INT_ACCESSORS(key_candidate_2nd_3rd, set_key_candidate_2nd_3rd, KeyCandidate2nd3rd)
CONFIG_INT_ACCESSORS(key_pair_zi_from_ci, set_key_pair_zi_from_ci, KeyPairZiFromWord)
CONFIG_INT_ACCESSORS(scope_gbk, set_scope_gbk, ScopeGbk)
CONFIG_INT_GETTER(use_key_english_input, UseKeyEnglishInput)
CONFIG_INT_ACCESSORS(key_english_input, set_key_english_input, KeyEnglishInput)
CONFIG_INT_GETTER(use_key_quan_shuang_pin, UseKeyQuanShuangPin)
CONFIG_INT_ACCESSORS(key_quan_shuang_pin, set_key_quan_shuang_pin, KeyQuanShuangPin)
CONFIG_INT_GETTER(use_key_jian_fan, UseKeyJianFan)
CONFIG_INT_ACCESSORS(key_jian_fan, set_key_jian_fan, KeyJianFan)
CONFIG_INT_ACCESSORS(getUse_ocr, setUse_ocr, UseOcr)
CONFIG_INT_ACCESSORS(getKey_ocr, setKey_ocr, KeyOcr)
CONFIG_INT_ACCESSORS(getUse_wubi_pinyin, setUse_wubi_pinyin, UseWubiPinyin)
CONFIG_INT_ACCESSORS(getKey_wubi_pinyin, setKey_wubi_pinyin, KeyWubiPinyin)
CONFIG_INT_ACCESSORS(use_hz_tone, set_use_hz_tone, UseHzTone)
CONFIG_INT_ACCESSORS(english_dot_follow_number, set_english_dot_follow_number, EnglishDotFollowNumber)
CONFIG_INT_ACCESSORS(numpad_select_enabled, set_numpad_select_enabled, NumpadSelectEnabled)
CONFIG_INT_ACCESSORS(post_after_switch, set_post_after_switch, PostAfterSwitch)
CONFIG_INT_ACCESSORS(using_english_punctuation_in_chinese_mode,
                     set_using_english_punctuation_in_chinese_mode, UsingEnglishPunctuationInChineseMode)
CONFIG_INT_ACCESSORS(use_english_input, set_use_english_input, UseEnglishInput)
CONFIG_INT_ACCESSORS(using_history_shortcut, set_using_history_shortcut, UsingHistoryShortcut)
CONFIG_INT_ACCESSORS(join_the_plan, set_join_the_plan, JoinThePlan)
CONFIG_INT_ACCESSORS(show_join_the_plan_option, set_show_join_the_plan_option, ShowJoinThePlanOption)
CONFIG_INT_ACCESSORS(show_domain_option, set_show_domain_option, ShowDomainOption)
CONFIG_INT_ACCESSORS(UsePunctuationAutoComplete, SetUsePunctuationAutoComplete, PunctuationAutoComplete)

// [global]
CONFIG_INT_GETTER(ci_option, CiOption)

// [skin]
CONFIG_INT_ACCESSORS(use_tab_expand_candidates, set_use_tab_expand_candidates, UseTabExpandCandidates)
CONFIG_INT_ACCESSORS(always_expand_candidates, set_always_expand_candidates, AlwaysExpandCandidates)
CONFIG_INT_ACCESSORS(fontHeight, setFontHeight, FontHeight)
CONFIG_INT_ACCESSORS(showVerticalCandidates, setShowVerticalCandidates, ShowVerticalCandidate)
CONFIG_INT_GETTER(GetCandidatesNum, CandidatesPerLine)
CONFIG_INT_GETTER(GetToolBarConfig, ToolbarConfig)
CONFIG_INT_SETTER(set_hide_tray, HideTray)

// [about], [wordlib]
CONFIG_INT_ACCESSORS(GetAutoUpdateFlag, SetAutoupdateFlag, EnableCheckUpdateAuto)
CONFIG_INT_ACCESSORS(GetWordlibAutoUpdateFlag, SetWordlibAutoUpdateFlag, WordlibAutoUpdate)

#undef CONFIG_INT_ACCESSORS
#undef CONFIG_INT_SETTER
#undef CONFIG_INT_GETTER

QString Config::GetSpSchemeName() const
{
    return textValue(ConfigId::SpFileName);
}

void Config::SetSpSchemeName(const QString& name)
{
    setText(ConfigId::SpFileName, name);
}

void Config::set_hz_option(int bits)
{
    // Adds bits to the current value; set_hz_option_value() replaces the whole value.
    setBits(ConfigId::HzOption, bits);
}

void Config::clear_hz_opton(int bits)
{
    clearBits(ConfigId::HzOption, bits);
}

void Config::set_hz_option_value(int value)
{
    setInt(ConfigId::HzOption, value);
}

void Config::set_key_pair_candidate_page(int bits)
{
    setBits(ConfigId::KeyPairCandidatePage, bits);
}

void Config::clear_key_pair_candidate_page(int bits)
{
    clearBits(ConfigId::KeyPairCandidatePage, bits);
}

void Config::set_key_pair_candidate_page_value(int value)
{
    setInt(ConfigId::KeyPairCandidatePage, value);
}

void Config::set_use_key_english_input(int value)
{
    setUseKey(ConfigId::UseKeyEnglishInput, ConfigId::KeyEnglishInput, value);
}

void Config::set_use_key_quan_shuang_pin(int value)
{
    setUseKey(ConfigId::UseKeyQuanShuangPin, ConfigId::KeyQuanShuangPin, value);
}

void Config::set_use_key_jian_fan(int value)
{
    setUseKey(ConfigId::UseKeyJianFan, ConfigId::KeyJianFan, value);
}

// The engine is told the bits of the call, not the resulting set.
void Config::set_ci_option(int bits)
{
    Lock lock(m_mutex);
    int value = m_values.integer(ConfigId::CiOption);
    // With value 0x05 and bits 0x08, 0x08 lies in the group, so the group is cleared (0x05 becomes
    // 0x01) and bits are added, giving 0x09. The pending value is 0x08.
    if (bits & kCiOptionGroup)
        value &= ~kCiOptionGroup;
    m_values.setInteger(ConfigId::CiOption, value | bits);
    markChangedLocked(ConfigId::CiOption);
    m_pending.insert(QLatin1String(configKey(ConfigId::CiOption).changeName), bits);
}

void Config::clear_ci_option(int bits)
{
    Lock lock(m_mutex);
    m_values.setInteger(ConfigId::CiOption, m_values.integer(ConfigId::CiOption) & ~bits);
    markChangedLocked(ConfigId::CiOption);
    // The queued value is the bits cleared, the same form set_ci_option() queues for bits set.
    m_pending.insert(QLatin1String(configKey(ConfigId::CiOption).changeName), bits);
}

bool Config::get_hide_tray() const
{
    return intValue(ConfigId::HideTray) != 0;
}

int Config::expand_candidate_lines()
{
    Lock lock(m_mutex);
    // A stored value above the cap is cut back and marked changed, so the next save writes the
    // capped value; nothing is announced.
    if (m_values.integer(ConfigId::ExpandCandidateLines) > kMaxExpandLines) {
        m_values.setInteger(ConfigId::ExpandCandidateLines, kMaxExpandLines);
        markChangedLocked(ConfigId::ExpandCandidateLines);
    }
    return m_values.integer(ConfigId::ExpandCandidateLines);
}

void Config::set_expand_candidate_lines(int value)
{
    // Only the upper bound applies: 6 becomes 4, while 0 or a negative value is stored as given.
    setInt(ConfigId::ExpandCandidateLines, std::min(value, kMaxExpandLines));
}

QString Config::chineseFont() const
{
    return textValue(ConfigId::ChineseFontName);
}

void Config::setChineseFont(const QString& family)
{
    setText(ConfigId::ChineseFontName, family);
}

QString Config::englishFont() const
{
    return textValue(ConfigId::EnglishFontName);
}

void Config::setEnglishFont(const QString& family)
{
    setText(ConfigId::EnglishFontName, family);
}

void Config::SetCandidatesNum(int count)
{
    // Out-of-range counts are ignored without notice: 10 leaves the old count, 9 is stored.
    if (count < kMinCandidates || count > kMaxCandidates)
        return;
    setInt(ConfigId::CandidatesPerLine, count);
}

void Config::SetToolBarConfig(int bits)
{
    setBits(ConfigId::ToolbarConfig, bits);
}

void Config::ClearToolBarConfig(int bits)
{
    clearBits(ConfigId::ToolbarConfig, bits);
}

void Config::SetToolBarFullValue(int value)
{
    setInt(ConfigId::ToolbarConfig, value);
}

void Config::resetToolBarConfig()
{
    Lock lock(m_mutex);
    // The default is saved at the next save but never announced.
    assignLocked(ConfigId::ToolbarConfig, configKey(ConfigId::ToolbarConfig).intDefault, false);
}

QMap<QString, int> Config::GetColorMap() const
{
    Lock lock(m_mutex);
    return m_values.colours();
}

void Config::SetColorMap(const QMap<QString, int>& map)
{
    Lock lock(m_mutex);
    setColorMapLocked(map);
}

// Every colour of the new map is announced, changed or not; a colour the
// map lacks is saved as 0.
void Config::setColorMapLocked(const QMap<QString, int>& map)
{
    // The whole map is replaced, so a colour the new map lacks is gone from memory until
    // writeSettingsLocked() adds it back as 0.
    m_values.colours() = map;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Colours are announced under their bare names, without the "skin/" group.
        m_pending.insert(it.key(), it.value());
        markChangedLocked(QStringLiteral("skin/") + it.key());
    }
    for (auto it = m_defaultColorMap.cbegin(); it != m_defaultColorMap.cend(); ++it)
        markChangedLocked(QStringLiteral("skin/") + it.key());
}

QString Config::GetClientID() const
{
    return textValue(ConfigId::ClientId);
}

void Config::SetClientID(const QString& id)
{
    setText(ConfigId::ClientId, id);
}

QString Config::SelectedWordlibs() const
{
    return textValue(ConfigId::SelectedWordlibs);
}

void Config::SetSelectedWordlibs(const QString& wordlibs)
{
    setText(ConfigId::SelectedWordlibs, wordlibs);
}

void Config::SetUsername(const QString& name)
{
    // The state file is written before the store's lock is taken, and its result is recorded only
    // afterwards.
    SettingsFile state(StateConfigPath());
    state.setValue(QStringLiteral("account/") + USER_NAME, name);
    const QString failure = SaveOrSayWhy(state);
    // Keep the store's copy in step, or the next SaveConfig() would write
    // back the name of the previous user.
    Config* store = Instance();
    Lock lock(store->m_mutex);
    store->noteSaveLocked(failure.isEmpty(), failure);
    // The name is updated in memory even when the state file could not be written.
    store->m_values.setText(ConfigId::Username, name);
    store->markChangedLocked(ConfigId::Username);
}

// ---------------------------------------------------------------------------
// Values kept in memory only

void Config::SetSuperSimpleEnabled(bool enabled)
{
    Lock lock(m_mutex);
    m_superSimple = enabled;
}

bool Config::IsSuperSimpleEnabled() const
{
    Lock lock(m_mutex);
    return m_superSimple;
}

void Config::SetFuzzyEnabled(bool enabled)
{
    Lock lock(m_mutex);
    m_fuzzyEnabled = enabled;
}

bool Config::IsFuzzyEnabled() const
{
    Lock lock(m_mutex);
    return m_fuzzyEnabled;
}

void Config::SetOutputFont(int font)
{
    Lock lock(m_mutex);
    m_outputFont = font;
}

int Config::GetOutputFont() const
{
    Lock lock(m_mutex);
    return m_outputFont;
}

void Config::SetPuncSymbol(int symbol)
{
    Lock lock(m_mutex);
    m_puncSymbol = symbol;
}

int Config::GetPuncSymbol() const
{
    Lock lock(m_mutex);
    return m_puncSymbol;
}

void Config::LoadScreenScaleFactor()
{
    Lock lock(m_mutex);
    // The factor is reset to 1.0 and no screen is read.
    m_scaleFactor = 1.0;
}

double Config::GetScreenScaleFactor() const
{
    Lock lock(m_mutex);
    return m_scaleFactor;
}

bool Config::UseForCourt()
{
    // Always false.
    return false;
}

// ---------------------------------------------------------------------------
// Shuangpin schemes

QStringList Config::GetDefaultSPSchemeList()
{
    return {QStringLiteral("Tessel双拼"), QStringLiteral("搜狗双拼"), QStringLiteral("小鹤双拼"),
            QStringLiteral("DOS双拼"),    QStringLiteral("蓝天双拼"), QStringLiteral("拼音加加"),
            QStringLiteral("微软双拼"),   QStringLiteral("智能ABC"),  QStringLiteral("中文之星"),
            QStringLiteral("自然码")};
}

QStringList Config::GetAllSPSchemeList()
{
    // User schemes come after the built-in ones, sorted by file name; a user file named like a
    // built-in scheme gives a duplicate entry.
    QStringList schemes = GetDefaultSPSchemeList();
    const QDir dir(GetUserSPFileDir());
    if (!dir.exists())
        return schemes;
    const QString suffix = QStringLiteral(".ini");
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.ini")},
                                                  QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& file : files) {
        // Only the suffix goes, so a name holding "." stays usable.
        QString name = file.fileName();
        // Only ".ini" is removed: "my.scheme.ini" becomes "my.scheme".
        name.chop(suffix.size());
        if (!name.isEmpty())
            schemes << name;
    }
    return schemes;
}

bool Config::AddOrDeleteTheSpScheme(const QString& name, bool add)
{
    SettingsFile list(configDirPath() + kSchemeListFileName);
    list.beginGroup(QStringLiteral("usersp"));
    // Adding stores 1 under the name; deleting removes a name only when the group has it.
    if (add)
        list.setValue(name, 1);
    else if (list.childKeys().contains(name))
        list.remove(name);
    list.endGroup();
    const QString failure = SaveOrSayWhy(list);
    // The lock is taken only to record the result; the scheme list file is not guarded by it.
    Lock lock(m_mutex);
    return noteSaveLocked(failure.isEmpty(), failure);
}

QString Config::EncodeBase64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// ---------------------------------------------------------------------------
// Server address

QString Config::GetServerUrl() const
{
    Lock lock(m_mutex);
    return m_url.toString();
}

QUrl Config::domain() const
{
    Lock lock(m_mutex);
    return m_url;
}

// A typed domain only goes to the domain file on save; the address the
// store uses stays the one from "server.ini".
void Config::set_domain(const QString& text)
{
    Lock lock(m_mutex);
    m_domainChanged = true;
    m_domainText = text;
    // An empty text puts the host from "server.ini" back into the URL; the empty text is still
    // kept and is refused at save.
    if (text.isEmpty()) {
        m_url.setHost(m_host, QUrl::DecodedMode);
    } else if (Utils::ValidUrl(text)) {
        // A valid text rebuilds the URL from the "server.ini" fields, so the text itself only
        // reaches the domain file.
        buildServerUrlLocked();
        m_domainText = text;
    }
}

void Config::set_domain(QString scheme, QString host, int port)
{
    // Rejects an empty scheme or host and any port outside 0 to 65535, e.g. 65536.
    if (scheme.isEmpty() || host.isEmpty() || port < 0 || port > 65535)
        return;
    Lock lock(m_mutex);
    m_url.setHost(host, QUrl::DecodedMode);
    m_url.setScheme(scheme);
    m_url.setPort(port);
}

QString Config::GetDefaultServerAddr() const
{
    Lock lock(m_mutex);
    return m_host;
}

QString Config::GetDefaultSchema() const
{
    Lock lock(m_mutex);
    return m_scheme;
}

QString Config::GetDefaultPort() const
{
    Lock lock(m_mutex);
    return m_port;
}

Config::DomainSave Config::saveServerConfigLocked()
{
    // Without a typed domain since the last load, nothing is written and the save counts as done.
    if (!m_domainChanged)
        return DomainSave::Unchanged;
    if (!Utils::ValidUrl(m_domainText))
        return DomainSave::Refused;
    QDir().mkpath(configDirPath());
    AtomicFile out(configDirPath() + kDomainFileName);
    if (out.open())
        out.device()->write(m_domainText.toUtf8());
    if (out.commit())
        return DomainSave::Written;
    Utils::WriteLogToFile(QStringLiteral("settings file left as it was:%1").arg(out.errorString()));
    // A failed commit leaves the previous domain file in place and keeps its reason for
    // SaveFailure().
    m_saveFailure = CoreReasonText::Replace(out.reason(), out.reasonPath());
    return DomainSave::Failed;
}

bool Config::SaveServerConfig()
{
    DomainSave domain = DomainSave::Unchanged;
    {
        Lock lock(m_mutex);
        // An earlier failure is cleared first, so SaveFailure() only reports this attempt.
        m_saveFailure.clear();
        domain = saveServerConfigLocked();
    }
    if (domain == DomainSave::Refused)
        notifyInvalidDomain();
    return domain == DomainSave::Unchanged || domain == DomainSave::Written;
}

bool Config::SaveLocalServerAddr()
{
    Lock lock(m_mutex);
    SettingsFile server(configDirPath() + kServerFileName);
    server.setValue(QStringLiteral("server/addr"), m_url.host(QUrl::FullyDecoded));
    server.setValue(QStringLiteral("server/scheme"), m_url.scheme());
    // QUrl::port() gives -1 when no port is set, and that is what is written then.
    server.setValue(QStringLiteral("server/port"), m_url.port());
    return SaveOrSayWhy(server).isEmpty();
}

bool Config::SetCurrentClientType(const QString& type)
{
    SettingsFile server(configDirPath() + kServerFileName);
    server.setValue(QStringLiteral("client/typename"), type);
    // Only the client type is written; the server fields in the file stay as they are.
    return SaveOrSayWhy(server).isEmpty();
}

void Config::RemoveLocalServerConfig()
{
    const QString path = configDirPath() + kDomainFileName;
    // Deleting the domain file does not touch m_domainText or m_domainChanged, so a later save can
    // write it again.
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

QStringList Config::GetBakServerList() const
{
    QStringList servers = BAK_SEVER_LIST;
    SettingsReader state(StateConfigPath());
    const QString extra = readText(state.settings(), QStringLiteral("ServerConfig/bak_server_addr_list"), QString());
    // Extra addresses are split at "#" with empty parts skipped: "a#b##c" gives a, b and c.
    if (!extra.isEmpty())
        servers += extra.split(QLatin1Char('#'), Qt::SkipEmptyParts);
    // Duplicates are removed and the first occurrence kept, so the built-in addresses stay first.
    servers.removeDuplicates();
    return servers;
}

bool Config::GetConfigItemByJson(const QString& name, ConfigItemStruct& item) const
{
    Lock lock(m_mutex);
    const auto it = m_configItems.constFind(name);
    // An unknown name returns false and leaves item as it was.
    if (it == m_configItems.cend())
        return false;
    item = it.value();
    return true;
}
