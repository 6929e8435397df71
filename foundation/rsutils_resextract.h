#pragma once
// The resource extractor: lists and hands out the resources of a Windows executable or
// library (icons, cursors, bitmaps, raw data ...) without running or mapping it. The file
// is read as a data file: DOS header, PE header (PE32 and PE32+), section table and the
// resource directory tree, every offset, size, count and address checked against the file
// before it is used.
//
// Strings:
//  - A type or name given by number is written "INTRESOURCE:" followed by the number in
//    decimal ("INTRESOURCE:14"); one given by name keeps its name (UTF-8, decoded from the
//    file's UTF-16; resource compilers store names in capitals).
//  - Types given by a standard number also have a friendly name ("GroupIcon" for 14, see
//    GetFriendlyTypes).
//
// Reading rules (a file breaking one of them loses only what the rule protects):
//  - The module is valid when it has the "MZ" header, the "PE\0\0" signature, a PE32 or
//    PE32+ optional header and a section table that lie inside the file. A module without
//    resources is valid and lists no types.
//  - The tree has exactly three levels: types, names, languages. A type or name entry that
//    does not lead to a readable directory is left out; so is a directory met a second
//    time (a loop, or a directory shared by two entries). Directory tables and name
//    strings together may not take more bytes than the section that holds the tree; what
//    comes after that budget is spent is left out.
//  - A name with several languages gives the bytes of language 0 (neutral), else of
//    English (US, $0409), else of the first language listed.
//  - A resource's bytes must lie wholly inside the file-backed part of one section;
//    otherwise the resource is listed but its bytes are not available (nil, length 0).
//
// The pointers returned point into the extractor's copy of the needed parts of the file:
// callers neither free nor change them, and they stay valid while the extractor lives.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "sysutils.h"

namespace rs {

// A resource or a frame of an icon or cursor group, by position in an extractor's lists.
class TRSResourceBookmark : public TObject {
  public:
    TRSResourceBookmark(int32_t TypeIndex, int32_t NameIndex, int32_t FrameIndex)
        : fTypeIndex(TypeIndex), fNameIndex(NameIndex), fFrameIndex(FrameIndex) {}
    int32_t TypeIndex() const { return fTypeIndex; }
    int32_t NameIndex() const { return fNameIndex; }
    // Below 0: the resource itself; 0 or more: that frame of the group.
    int32_t FrameIndex() const { return fFrameIndex; }

  private:
    int32_t fTypeIndex;
    int32_t fNameIndex;
    int32_t fFrameIndex;
};

// "INTRESOURCE:" followed by Id in decimal: the string of a type or name given by number.
std::string IntResourceName(uint32_t Id);

class TRSResourceExtractor : public TObject {
  public:
    // Reads the module Filename (opened for reading; nothing is raised when it cannot be
    // opened or is not a PE file: IsValid is then false).
    explicit TRSResourceExtractor(const std::string& Filename);
    // Reads the module from a stream that holds it from position 0 to its size. The
    // stream is only used during the call.
    explicit TRSResourceExtractor(TStream& Stream);
    ~TRSResourceExtractor() override;
    TRSResourceExtractor(const TRSResourceExtractor&) = delete;
    TRSResourceExtractor& operator=(const TRSResourceExtractor&) = delete;

    // The module was read. When false every query gives 0, nil or "".
    bool IsValid() const { return fValid; }
    int32_t TypesCount() const;

    // The type string at TypeIndex ("" outside the list), in the order of the file.
    std::string GetTypes(int32_t TypeIndex) const;
    // The friendly name of a standard numbered type ("Cursor", "Bitmap", "Icon", "Menu",
    // "Dialog", "String", "FontDir", "Font", "Accelerator", "RCData", "MessageTable",
    // "GroupCursor", "GroupIcon", "Version", "DlgInclude", "PlugPlay", "VXD", "AniCursor",
    // "AniIcon", "HTML", "Manifest"); any other type string unchanged.
    std::string GetFriendlyTypes(int32_t TypeIndex) const;
    // Position of the type whose string is TypeName, else of the first whose friendly name
    // is TypeName; then the same two searches ignoring ASCII case (the system's resource
    // lookup ignores case, and compilers store names in capitals); -1 when none matches.
    int32_t IndexOfType(const std::string& TypeName) const;

    // Number of names of a type; 0 for an index outside the list.
    int32_t GetNamesCount(int32_t TypeIndex) const;
    // The name string; "" outside the lists.
    std::string GetNames(int32_t TypeIndex, int32_t NameIndex) const;

    // The type is "GroupIcon" or "GroupCursor".
    bool GetIsGroup(int32_t TypeIndex) const;
    // The type is "Icon" or "Cursor": frames that groups refer to.
    bool GetIsGrouped(int32_t TypeIndex) const;

    // Number of frames of an icon group (header Reserved 0, Type 1) or cursor group
    // (Reserved 0, Type 2): the stored count, limited to the 14-byte entries the resource
    // holds whole. 0 for any other resource, a wrong header or a group that cannot be read.
    int32_t GetGroupCountFrames(int32_t TypeIndex, int32_t NameIndex) const;
    // Frame FrameIndex of a group: icon width and height from their bytes (0 meaning 256),
    // cursor width as stored and height as stored divided by 2 (it counts both planes),
    // depth from the bits per pixel. 0 for frames outside the group and other types.
    int32_t GetGroupFrameWidth(int32_t TypeIndex, int32_t NameIndex, int32_t FrameIndex) const;
    int32_t GetGroupFrameHeight(int32_t TypeIndex, int32_t NameIndex, int32_t FrameIndex) const;
    int32_t GetGroupFrameDepth(int32_t TypeIndex, int32_t NameIndex, int32_t FrameIndex) const;
    // "INTRESOURCE:" followed by the identifier of the frame's "Icon" or "Cursor"
    // resource; "" for frames outside the group and other types.
    std::string GetGroupFrameName(int32_t TypeIndex, int32_t NameIndex, int32_t FrameIndex) const;

    // For an "Icon" (or "Cursor") resource, the group that lists it: GroupTypeIndex is the
    // "GroupIcon" ("GroupCursor") type (-1 when the module has none), GroupIndex and
    // GroupFrameIndex the first group and frame whose frame name equals the resource's
    // name. When no group lists it, GroupIndex is the number of groups and GroupFrameIndex
    // -1. For any other type nothing is set.
    void GetGroupAndFrame(int32_t TypeIndex, int32_t NameIndex, int32_t& GroupTypeIndex, int32_t& GroupIndex,
                          int32_t& GroupFrameIndex) const;

    // The bytes of a resource: BufferLength their count; nil and 0 when the resource is
    // missing or its bytes are not in the file.
    const void* GetBuffer(int32_t TypeIndex, int32_t NameIndex, int32_t& BufferLength) const;
    // The type as by IndexOfType, the name by its string in that type's list (exact, else
    // ignoring ASCII case); nil and 0 when either is missing.
    const void* GetBuffer(const std::string& TypeStr, const std::string& NameStr,
                          int32_t& BufferLength) const;
    // The bytes of a group's frame: its "Icon" resource for an icon group, its "Cursor"
    // resource otherwise (an icon frame is the image as an icon file holds it; a cursor
    // frame starts with the hot spot X and Y as 16-bit words).
    const void* GetFrameBuffer(int32_t TypeIndex, int32_t NameIndex, int32_t FrameIndex,
                               int32_t& BufferLength) const;
    // The resource's bytes for a bookmark with FrameIndex below 0, else the frame's; nil
    // and 0 for a null bookmark.
    const void* GetBuffer(const TRSResourceBookmark* ResourceBookmark, int32_t& BufferLength) const;

    // A new bookmark, owned by the extractor and freed with it; nil when not valid.
    TRSResourceBookmark* GetResourceBookmark(int32_t TypeIndex, int32_t NameIndex, int32_t FrameIndex);

  private:
    friend class TRSResourceReader;

    struct TResourceName {
        std::string Name;
        const uint8_t* Data = nullptr; // nil when the bytes are not available
        int32_t Size = 0;
    };
    struct TResourceType {
        std::string Type;
        std::vector<TResourceName> Names;
    };

    void Load(TStream& Stream);
    const TResourceName* NameAt(int32_t TypeIndex, int32_t NameIndex) const;
    // The group resource and its kind (1 icon, 2 cursor; 0 when it is not a readable group).
    int32_t GroupData(int32_t TypeIndex, int32_t NameIndex, const uint8_t*& Data, int32_t& Size) const;
    // Entry FrameIndex of a group, decoded; Kind 0 when there is no such entry.
    struct TFrame {
        int32_t Kind = 0, Width = 0, Height = 0, Depth = 0;
        uint16_t Id = 0;
    };
    TFrame GroupFrame(int32_t TypeIndex, int32_t NameIndex, int32_t FrameIndex) const;
    int32_t IndexOfName(int32_t TypeIndex, const std::string& NameStr) const;

    bool fValid = false;
    std::vector<TResourceType> fTypes;                            // m_typesList with the name lists
    std::vector<std::unique_ptr<uint8_t[]>> fBlocks;              // the parts of the file read
    uint64_t fBlockBytes = 0;                                     // their total size
    std::vector<std::unique_ptr<TRSResourceBookmark>> fBookmarks; // m_resourceBookmarks
};

} // namespace rs
