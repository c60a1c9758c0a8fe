#pragma once

#include <cstddef>

struct ConfigInfo;

// Every setting of the settings file, in the order the store loads them.
enum class ConfigId : int {
    // [basic]
    SkinFont,
    ShortcutIndex,
    ZiRate,
    CiRate,
    SpFileName,
    PinyinMode,
    HzOption,
    HzOutputMode,
    StartupWithEnglishInput,
    FuzzyConfig,
    EnableFuzzy,
    FirstLetterInputMinHz,
    DefaultChineseInputMode,
    // [mode]
    WubiMode,
    EnableUMode,
    EnableIMode,
    EnableIntelligentWord,
    Proofread,
    ProofreadMask,
    EnableSuggestion,
    SuggestSyllableLocation,
    SuggestWordLocation,
    SuggestWordCount,
    WubiFiveUnique,
    WubiFourUnique,
    WubiVersion,
    WubiHint,
    WubiEnterCancel,
    WubiNoCandidateCancel,
    DynamicWubiRate,
    // [phrase]
    UseSysPhrase,
    EnableCustomPhrase,
    CustomPhraseDisplayPos,
    // [advanced]
    KeyChangeMode,
    KeyPairCandidatePage,
    KeyCandidate2nd3rd,
    KeyPairZiFromWord,
    ScopeGbk,
    UseKeyEnglishInput,
    KeyEnglishInput,
    UseKeyQuanShuangPin,
    KeyQuanShuangPin,
    UseKeyJianFan,
    KeyJianFan,
    UseOcr,
    KeyOcr,
    UseWubiPinyin,
    KeyWubiPinyin,
    UseHzTone,
    EnglishDotFollowNumber,
    NumpadSelectEnabled,
    PostAfterSwitch,
    UsingEnglishPunctuationInChineseMode,
    UseEnglishInput,
    UsingHistoryShortcut,
    JoinThePlan,
    ShowJoinThePlanOption,
    ShowDomainOption,
    PunctuationAutoComplete,
    // [global]
    CiOption,
    // [skin]
    HideTray,
    UseTabExpandCandidates,
    AlwaysExpandCandidates,
    ExpandCandidateLines,
    FontHeight,
    ChineseFontName,
    EnglishFontName,
    ShowVerticalCandidate,
    CandidatesPerLine,
    ToolbarConfig,
    ComposeStringColor,
    CandidateSelectedColor,
    CandidateStringColor,
    MainBackgroundColor,
    MainLineColor,
    ComposeCaretColor,
    LineBackgroundColor,
    CellBackgroundColor,
    // [account]
    ClientId,
    Username,
    // [about]
    EnableCheckUpdateAuto,
    // [wordlib]
    WordlibAutoUpdate,
    SelectedWordlibs,

    Count
};

constexpr std::size_t kConfigKeyCount = static_cast<std::size_t>(ConfigId::Count);

// How a value is kept in the file and in memory.
enum class ConfigKind {
    Int,        // decimal text in the file, int in memory
    Text,       // text as it is
    Base64Text, // Base64 of the UTF-8 bytes in the file, the decoded text in memory
    Colour,     // int kept in the colour map
};

// The settings page whose reset restores the key.
enum class ConfigPage { None, Basic, Advanced, Skin, Wubi, About };

enum ConfigFlag : unsigned {
    CONFIG_LOADED = 1u << 0,       // read by LoadConfig
    CONFIG_SAVED = 1u << 1,        // written by SaveConfig
    CONFIG_PHRASE_SAVED = 1u << 2, // written by SavePhraseConfig
    CONFIG_MODE_COPY = 1u << 3,    // SaveConfig also writes a copy into [mode]
};

// One row of the table that loading, saving and resetting are driven by.
struct ConfigKeyDescriptor
{
    ConfigId id;
    const char* group;
    const char* key;
    const char* changeName; // nullptr: the setter records nothing
    ConfigKind kind;
    int intDefault;
    const char* textDefault; // UTF-8; the decoded text for Base64Text
    unsigned flags;
    ConfigPage page;
    int ConfigInfo::*infoField; // the matching field of defaultConfig, if any
};

const ConfigKeyDescriptor* configKeyTable();
const ConfigKeyDescriptor& configKey(ConfigId id);
