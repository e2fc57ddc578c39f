#pragma once
// The record layer of native documents (*.OVL): file header, board
// information, page records and object records, read from and written to
// standard byte streams. No GUI: the layer uses only the C++ library and, for
// its diagnostic lines, QtCore's debug output.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

// The stored colour: red, green, blue, alpha; an alpha of 0 reads as opaque.
struct ARGB
{
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
};

class CNativeFormat
{
public:
    static constexpr uint16_t CurrentVersion = 785;
    // Header lines: at most 1022 bytes including CR LF.
    static constexpr int MaxHeaderLine = 1023;
    static const char Signature[19];

    // The record header in front of every page and object record.
    class MFCHeader
    {
    public:
        MFCHeader() = default;
        virtual ~MFCHeader() = default;
        // Reads the whole header; a name size of 4 or less resynchronises.
        virtual bool Read(std::istream &in, bool page);
        virtual bool Write(std::ostream &out);
        virtual void Dump() const;
        virtual bool resyncHeader(std::istream &in, bool page);
        virtual bool readIds(std::istream &in);

        void setClassName(const std::string &name);

        uint16_t sNewClassId = 0;
        uint16_t sClassSchema = 0;
        uint16_t sSizeOfClassName = 0;
        std::string strClassName;

    private:
        bool readName(std::istream &in);
    };

    struct LayerEntry
    {
        int32_t layerID = 0;
        std::string nameStr;
        uint8_t isLocked = 0;
        uint8_t isPrivate = 0;
        uint8_t isVisible = 0;
    };

    struct GroupEntry
    {
        int32_t groupID = 0;
        int32_t parentGroupID = 0;
        int16_t hyperlinkStrLen = 0;
        std::string hyperlinkStr;
    };

    // What a page record holds after its objects.
    struct PageTail
    {
        int32_t iId = 0, iCreationTime = 0, iStartTime = 0;
        int32_t iWidth = 0, iHeight = 0;
        int32_t iNotesSize = 0;
        std::string strNotes;
        int32_t currentLayerID = 0;
        int16_t numLayers = 0;
        std::vector<LayerEntry> layers;
        int16_t numGroups = 0;
        std::vector<GroupEntry> groups;
        uint16_t sClientAppVersion = CurrentVersion;
    };

    class Page : public MFCHeader, public PageTail
    {
    public:
        Page();
        void Dump() const override;
        virtual void reset();

        bool readPageHeader(std::istream &in);
        bool writePageHeader(std::ostream &out);
        bool readPageTail(std::istream &in);
        bool writePageTail(std::ostream &out);

        uint16_t sNumElements = 0;
    };

    // The fields below are held under the same names by the object records
    // and by the objects of a page built from them (ovlobject.h), so that
    // one assignment copies them either way.
    struct ObjectFields
    {
        int32_t iObjectID = 0;
        int32_t iXPos = 0, iYPos = 0;
        int32_t iLeft = 0, iTop = 0, iRight = 0, iBottom = 0;
        int32_t iHorizontalSize = 0, iVerticalSize = 0;
        int32_t layerID = 0, groupID = 0;
        uint8_t isFlippedHorizontal = 0, isLocked = 0;
        int16_t croppingRect[4] = {0, 0, 0, 0}; // left, top, right, bottom
        int16_t hyperlinkStrLen = 0;
        std::string hyperlinkStr;
    };

    struct StrokeFields
    {
        int32_t offset_Horizontal = 0, offset_Vertical = 0;
        int32_t scale_Main = 1000, scale_Y = -1000, scale_Width = -1000;
        int16_t iPenNumber = 0, iReserved1 = 0;
        int32_t iTimeStamp = 0;
        uint16_t sNumberOfPts = 0;
    };

    struct ShapeFields
    {
        uint8_t bShapeType = 0, bShapeSubType = 0;
        uint8_t isSemiTransparent = 0, isSmooth = 0;
        int16_t sLineWidth = 0;
        int32_t iStartX = 0, iStartY = 0, iEndX = 0, iEndY = 0;
    };

    struct TextFields
    {
        uint16_t sNumOfChars = 0;
        int32_t iFontHeight = 0, iFontWidth = 0, iFontEscapement = 0, iFontOrientation = 0, iFontWeight = 0;
        uint8_t cFontItalic = 0, cFontUnderline = 0, cFontStrikeout = 0, cFontCharset = 0;
        uint8_t cFontOutPrecision = 0, cFontClipPrecision = 0, cFontQuality = 0, cFontPitchAndFamily = 0;
        int8_t cSizeOfFontFaceName = 0;
        int32_t iTimeStamp = 0;
        int32_t iTextBoxSize = 0;
    };

    struct ImageFields
    {
        int32_t iImageWidth = 0, iImageHeight = 0, iKeepAspectRatio = 0;
        int32_t iMetafileImageSize = 0;
        uint16_t sMetafileCompressionType = 0;
        int32_t iTimeStamp = 0;
        // The page background's look.
        uint8_t m_resampled = 0, m_imageTransparency = 100, m_scaleType = 0;
        uint8_t m_hasColor = 0, m_hasGrid = 0, m_colorType = 0;
        ARGB m_solidColor, m_colorGradient, m_colorGradient2;
        uint8_t m_gridType = 0;
        ARGB m_gridColor;
        int16_t m_gridLinesWidth = 0;
        uint8_t m_gridTransparency = 0;
        uint8_t m_useTransparencyColor = 0, m_transparencyAll = 100;
    };

    struct FlashFields
    {
        int32_t iTimeStamp = 0;
        uint8_t isDummyFlash = 0, hasImage = 0, type = 0;
        std::string movieData;
    };

    // The fields every object record starts with.
    class DrawObject : public ObjectFields
    {
    public:
        DrawObject() = default;
        DrawObject(const DrawObject &) = default;
        DrawObject(DrawObject &&) = default;
        DrawObject &operator=(const DrawObject &) = default;
        DrawObject &operator=(DrawObject &&) = default;
        virtual ~DrawObject() = default;
        virtual void reset();
        virtual bool Read(std::istream &in);
        virtual bool Write(std::ostream &out);

        int32_t iAngle = 0;
        uint16_t sClientAppVersion = CurrentVersion;
    };

    // An object record read, written and reset through its field table:
    // a record that ends early changes nothing, and reset keeps the version.
    template <class Self> class RecordOf : public DrawObject
    {
    public:
        void reset() override;
        bool Read(std::istream &in) override;
        bool Write(std::ostream &out) override;
    };

    struct Point32
    {
        int32_t x = 0;
        int32_t y = 0;
    };

    class Stroke : public RecordOf<Stroke>, public StrokeFields
    {
    public:
        void Dump() const;

        int32_t iPenWidth = 0;
        ARGB iPenColor;
        int32_t iXPos2 = 0, iYPos2 = 0;
        std::vector<Point32> points;
    };

    class Shape : public RecordOf<Shape>, public ShapeFields
    {
    public:
        void Dump() const;

        ARGB iObjColor;
    };

    class Text : public RecordOf<Text>, public TextFields
    {
    public:
        void Dump() const;

        ARGB color;
        std::string strCharacters;
        std::string strFontFaceName;
        ARGB iFillColor{1, 1, 1, 1};
        ARGB iBorderColor{0, 0, 0, 1};
        uint16_t m_scale = 1;
    };

    class Image : public RecordOf<Image>, public ImageFields
    {
    public:
        void Dump() const;

        int32_t iBitmapImageSize = 0;
        std::string bufBitmapImage;
        std::string bufMetafile;
        int16_t m_transparencyColor_Size = 0;
        std::vector<uint32_t> transparencyColors;
    };

    class Flash : public RecordOf<Flash>, public FlashFields
    {
    public:
        bool Read(std::istream &in) override;
        bool Write(std::ostream &out) override;
        void Dump() const;

        uint8_t isEmbedded = 0;
        int16_t fileNameLen = 0;
        std::string fileNameStr;
        int32_t iDataLength = 0;
        std::unique_ptr<Image> image; // only while hasImage
        int8_t iFlashEndSigNum = 0;
        std::string flashEndSig;
    };

    struct VersionType2
    {
        uint16_t sVersion = 0;
        char strSignature[18] = {};
        std::string strOriginalCreator;
        std::string strLastModifier;
        bool lastModifierWasMac = false;
    };

    struct UserMeetingBoardInfo
    {
        uint16_t sReserved1 = 0;
        int32_t iBoardWidth = 0, iBoardHeight = 0;
        uint16_t sReserved2 = 0;
        int32_t iReserved3 = 0, iReserved4 = 0;
        int32_t iInfoSize = 0;
        std::string strInfo;
        uint16_t sNumPages = 0, sHasMasterPage = 0;
        uint16_t version = CurrentVersion;
    };

    explicit CNativeFormat(uint16_t version);
    ~CNativeFormat();
    CNativeFormat(const CNativeFormat &) = delete;
    CNativeFormat &operator=(const CNativeFormat &) = delete;

    void SetVersion(uint16_t version);
    uint16_t version() const { return m_version; }
    void Reset();

    static bool ReadXTerminatedString(std::istream &in, char *buffer, const char *terminator, int maxLength);

    // The file is little-endian; the byte order is handled by the stream
    // helpers, so these return their argument.
    static unsigned int ChOrd(unsigned int v) { return v; }
    static int ChOrd(int v) { return v; }
    static unsigned short ChOrd(unsigned short v) { return v; }
    static short ChOrd(short v) { return v; }

    bool readVersionType2(std::istream &in);
    bool writeVersionType2(std::ostream &out);
    void prepareVersionType2(const char *creatorLine);
    bool readBoardInfo(std::istream &in);
    bool writeBoardInfo(std::ostream &out);
    void DumpVersionType2() const;

    uint16_t m_version = CurrentVersion;
    const std::unique_ptr<VersionType2> m_versionType2;
    const std::unique_ptr<UserMeetingBoardInfo> m_boardInfo;
    const std::unique_ptr<Page> m_page;
    const std::unique_ptr<Image> m_image;
    const std::unique_ptr<Text> m_text;
    const std::unique_ptr<Stroke> m_stroke;
    const std::unique_ptr<Shape> m_shape;
    const std::unique_ptr<Flash> m_flash;
    MFCHeader m_header;

    // Why the last record write failed (a value that does not fit its field,
    // or the stream); empty when it did not.
    static std::string &lastError();
};
