/*
 * Decides for each pending change, by its name, whether the candidate panel, the engine, or both
 * are told, and in which form, then sends it. routeOf picks a Route through fixed name tests in
 * order, and finds colour keys in the settings table. sendOne turns the recorded value into text,
 * and into a decimal int where a form needs one. It sends the panel message first and the engine
 * notice second. Any name not matched by a test reaches the engine only, as an integer.
 */
#include "settingchangerouter.h"

#include "configbus.h"
#include "configdescriptor.h"
#include "dbusmessager.h"

namespace {

// Named sends a signal called after the setting itself, Int and Str use the panel's generic int
// and text change signals, and None sends nothing.
enum class PanelForm { None, Named, Int, Str };
enum class EngineForm { None, Int, Str };

struct Route
{
    PanelForm panel;
    EngineForm engine;
};

// The candidate-window colours, as the settings table lists them.
bool isColourKey(const QString& name)
{
    // Scans the whole table on every call, matching changeName only against entries of kind
    // Colour.
    const ConfigKeyDescriptor* table = configKeyTable();
    for (std::size_t i = 0; i < kConfigKeyCount; ++i) {
        if (table[i].kind == ConfigKind::Colour && name == QLatin1String(table[i].changeName))
            return true;
    }
    return false;
}

Route routeOf(const QString& name)
{
    if (name == QLatin1String("hide_tray") || name == QLatin1String("enableumode"))
        return {PanelForm::Named, EngineForm::Int};
    if (name == QLatin1String("using_english_punctuation_in_chinese_mode"))
        return {PanelForm::Named, EngineForm::None};
    if (name == QLatin1String("candidates_per_line") || name == QLatin1String("show_vertical_candidate"))
        return {PanelForm::Int, EngineForm::Int};
    // Because of short-circuiting, isColourKey runs only for names that none of the earlier tests
    // matched.
    if (name == QLatin1String("font_height") || name == QLatin1String("tool_bar_config") || isColourKey(name))
        return {PanelForm::Int, EngineForm::None};
    if (name == QLatin1String("chinese_font_name") || name == QLatin1String("english_font_name"))
        return {PanelForm::Str, EngineForm::None};
    // The client id is text: as an integer the engine would only ever see 0.
    if (name == QLatin1String("sp_file_name") || name == QLatin1String("clientid"))
        return {PanelForm::None, EngineForm::Str};
    // Unknown names land here too, so they reach the engine as integers.
    return {PanelForm::None, EngineForm::Int};
}

// Base 10 only: "0x10", "1.5", "" and values outside int range all give 0.
int decimalValue(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

void sendOne(const QString& name, const QVariant& recorded)
{
    // An int recorded as 3 becomes "3" and then 3 again; a value with no text form becomes empty
    // and therefore 0.
    const QString text = recorded.toString();
    const Route route = routeOf(name);
    switch (route.panel) {
    case PanelForm::Named:
        DbusMessager::SendMsgToCandibar(name, decimalValue(text));
        break;
    case PanelForm::Int:
        DbusMessager::SendCandibarIntChange(name, decimalValue(text));
        break;
    case PanelForm::Str:
        DbusMessager::SendCandibarStrChange(name, text);
        break;
    case PanelForm::None:
        break;
    }
    switch (route.engine) {
    case EngineForm::Int:
        ConfigBus::instance()->valueChanged(name, decimalValue(text));
        break;
    case EngineForm::Str:
        ConfigBus::instance()->valueChanged(name, text);
        break;
    case EngineForm::None:
        break;
    }
}

}

// Messages go out as the loop reaches each name, so candidates_per_line is sent before
// font_height, and each name's panel message comes before its engine notice.
void SettingChangeRouter::Send(const QMap<QString, QVariant>& pending)
{
    // QMap iterates in ascending code-unit order of the names.
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        sendOne(it.key(), it.value());
}
