#pragma once
// The painter's main window: the quick-access bar, the ribbon (a page control of tool
// bars), the option pages with the navigator, the canvas view, the zoom bar and the status
// bar. Every command is a member function named after the control it belongs to; the same
// function is bound to every button that runs it, and tests call it directly.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms.h"
#include "graphics_types.h"
#include "rsmouseinteract.h"
#include "stdctrls.h"
#include "uitypes.h"

namespace rs {

struct TRSCommand;
class TColorDialog;
class TEdit;
class TComboBox;
class TMemIniFile;
class TMenuItem;
class TOpenDialog;
class TOpenRastrumDialog;
class TSaveRastrumDialog;
class TPopupMenu;
class TRastrumIO;
class TRastrumProc;
class TRastrumView;
class TRSBitmap;
class TSaveDialog;
class TTimer;
class TStringList;

// Where the painter keeps its settings and recent files, and how long a busy window stays
// up. The program uses the defaults; tests point the folder elsewhere and drop the pause.
struct TPainterOptions {
    // Empty: the XDG configuration folder's "RastrumPainter" (see PainterSettingsFolder).
    std::string SettingsFolder;
    // Pause of the busy window of the long edit commands, in milliseconds.
    int32_t BusyPauseMs = 1000;
    // Folder of the help and features texts; empty: the installed data folder.
    std::string DataFolder;
};

class TFrmMain : public TForm {
  public:
    explicit TFrmMain(const TPainterOptions& Options = {});
    ~TFrmMain() override;

    const TPainterOptions& Options() const { return fOptions; }

    // --- the window's events ---------------------------------------------------------
    void FormCreate();
    void FormDestroy();
    void FormActivate();
    void FormResize();

    // --- refresh routines every command ends with --------------------------------------
    void UpdateStatusBar();
    void UpdateUndoRedoButtons();
    // The status bar's colour count is made after the command, when the event loop next
    // runs (the panel shows "Colors: " alone until then); a refresh while one is waiting
    // leaves a single count to make, of the image as it is then.
    bool ColorCountPending() const;
    // Makes a waiting count now.
    void FinishColorCount();

    // --- page synchronisation ----------------------------------------------------------
    void PageControl1Change();
    void PageControl2Change();

    // --- recent files ------------------------------------------------------------------
    void PopupMenuMRUChange();
    void Clear1Click();
    void MRUItemClick(TMenuItem* Item);

    // --- file commands -----------------------------------------------------------------
    void New1Click();
    void Open1Click();
    void Save1Click();
    void SaveAsClick();
    void Exit1Click();
    // Opens FileName as Open does after its dialog (the recent-files list unchanged);
    // false when the file could not be loaded (the document is then as it was).
    bool LoadImageFile(const std::string& FileName);
    void LoadPostProcessing();
    // The file named on the command line: opened as Open does (and listed in the recent
    // files); a relative name is taken from the current folder.
    bool OpenStartFile(const std::string& FileName);

    // --- the document ------------------------------------------------------------------
    // Whether the image changed since it was opened, made or saved: shown in the caption
    // ("*" before the name) and asked about before it is closed, replaced or made anew.
    bool Modified() const { return fModified; }
    void SetModified(bool Value);
    // The document's file ("" for an image never saved).
    std::string DocumentFile() const;
    // Before the image is closed or replaced: true when it may go (not modified, or the
    // user saved it or chose Discard); false when the user chose Cancel or the save did not
    // happen.
    bool QuerySaveChanges();
    // Save: to the document's file, else through Save As; true when the file was written.
    bool SaveDocument();

    // --- view, options, help -----------------------------------------------------------
    void N100Click();
    void Fit1Click();
    void ScrollBar1Change();
    void DisplayGrid1Click();
    void BMP_HandleTransparency1Click();
    void EnableAlphaChannel1Click();
    void UndoLimit1Change();
    void BackGroundColorClick();
    void Help1Click();
    void About1Click();

    // --- drawing tools (frmmain_draw.cpp) ---------------------------------------------
    void PaintPointClick();
    void PaintLineClick();
    void PaintRectangleClick();
    void PaintEllipseClick();
    void Erase1Click();
    void Fill1Click();
    void PickColor1Click();
    void PickTransparent1Click();
    void PaintColorClick();
    void FillColorClick();
    void TransparentColorClick();
    void Transparent1Click();
    // Converts the opacity strictly: raises EConvertError for text that is no whole number.
    void Opacity1Change();
    // Makes the pick dialog's chosen colour fully transparent in the image.
    void SetTransparent();
    // The canvas's mouse events (view coordinates). A conversion error of the opacity or
    // the fill tolerance stops the stroke and is reported in a message box.
    void RastrumView1MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    void RastrumView1MouseMove(TShiftState Shift, int32_t X, int32_t Y);
    void RastrumView1MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    // The open pick-transparent dialog, nullptr when none is open.
    class TPickDialog* PickDialogWindow() const {
        return fPickDialog.get();
    }

    // --- brushes (frmmain_brush.cpp) ----------------------------------------------------
    void RectangleButtonClick();
    void CircleButtonClick();
    void PointsButtonClick();
    void BrushColorClick();
    void CreateBrush();

    // --- selection and edit (frmmain_edit.cpp) ------------------------------------------
    void Undo1Click();
    void Redo1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Crop1Click();
    void SelectNone1Click();
    void SelectRectangle1Click();
    void SelectEllipse1Click();
    void SelectZoom1Click();
    void ToolButton2Click();
    void SelectLasso1Click();
    void SelectPolygon1Click();
    void SelectMagicWand1Click();
    void SaveSelection1Click();
    void RestoreSelection1Click();
    void MagicWandTolerance1Change();
    void RSMagicWandMode1Change();
    void MagicWandMaxFilter1Click();

    // --- resize and resample (frmmain_resize.cpp), rotate, flip and bit depth
    // (frmmain_rotate.cpp) ----------------------------------------------------------------
    void Resize1Click();
    void Resample1Click();
    void Rotate1Click();
    void Flip1Click();
    void ConvertTo32Bit1Click();
    void ConvertTo24Bit1Click();
    void ConvertTo8Bit1Click();
    void ConvertTo4Bit1Click();

    // --- commands without a button, run by their keys -----------------------------------
    void ZoomInKey();
    void ZoomOutKey();
    void SelectAllKey();
    void DeleteKey();
    // Runs what Sequence (a portable key text: "Ctrl+Z") is bound to, as the key would; false
    // when no command has it.
    bool PressKey(const std::string& Sequence);
    // The first button that runs the command row named Command, or null.
    TToolButton* CommandButton(const std::string& Command) const;

    // --- the components the commands work on -------------------------------------------
    TRastrumView& View() const { return *RastrumView1; }
    TRastrumIO& IO() const;
    TRastrumProc& Proc() const;
    bool HasImage() const;
    // The full path of the settings file and the recent-files file.
    std::string SettingsFileName() const;
    std::string MRUFileName() const;
    // The busy window of the long edit commands: shown at once; Finish frees it after the
    // pause (a timer, never a wait).
    class TFrmMsg* ShowBusy(const std::string& Msg);
    void FinishBusy(class TFrmMsg* Busy);

    // Fields of the window (besides its components).
    int32_t startX = 0, startY = 0;
    int32_t lastX = 0, lastY = 0;
    int32_t fLastPointX = 0, fLastPointY = 0;
    std::string FilePath;
    TColor OldPaintColor = clBlack;
    std::unique_ptr<TStringList> MRUFiles;

    // 1. Quick access bar.
    TToolBar* QuickAccessBar = nullptr;
    TToolButton *Undo2 = nullptr, *Redo2 = nullptr, *ToolButton8 = nullptr, *ToolButton3 = nullptr,
                *ToolButton4 = nullptr, *ToolButton6 = nullptr;
    // 2. Ribbon.
    TPageControl* PageControl2 = nullptr;
    TTabSheet *FileTab2 = nullptr, *DrawTab2 = nullptr, *PaintTab2 = nullptr, *EditTab2 = nullptr,
              *SelectTab2 = nullptr, *ConvertTab2 = nullptr, *ViewTab2 = nullptr, *HelpTab2 = nullptr;
    TToolButton *New1 = nullptr, *Open2 = nullptr, *Save1 = nullptr, *SaveAs = nullptr, *Exit = nullptr;
    TToolButton *PaintPoint = nullptr, *PaintLine = nullptr, *PaintRectangle = nullptr,
                *PaintEllipse = nullptr, *Erase1 = nullptr, *Fill1 = nullptr, *PickColor1 = nullptr,
                *PickTransparent1 = nullptr;
    TToolButton *RectangleButton = nullptr, *CircleButton = nullptr, *PointsButton = nullptr;
    TToolButton *Undo1 = nullptr, *Redo1 = nullptr, *Cut1 = nullptr, *Copy1 = nullptr, *Paste1 = nullptr,
                *Crop1 = nullptr, *Resize1 = nullptr, *Resample1 = nullptr, *Rotate1 = nullptr,
                *Flip1 = nullptr;
    TToolButton *SelectNone1 = nullptr, *SelectRectangle1 = nullptr, *SelectEllipse1 = nullptr,
                *SelectZoom1 = nullptr, *ToolButton2 = nullptr, *SelectLasso1 = nullptr,
                *SelectPolygon1 = nullptr, *SelectMagicWand1 = nullptr, *SaveSelection1 = nullptr,
                *RestoreSelection1 = nullptr;
    TToolButton *ConvertTo32Bit1 = nullptr, *ConvertTo24Bit1 = nullptr, *ConvertTo8Bit1 = nullptr,
                *ConvertTo4Bit1 = nullptr;
    TToolButton *N100 = nullptr, *Fit1 = nullptr;
    TToolButton *About1 = nullptr, *Help1 = nullptr;
    // 3. Option pages.
    TPageControl* PageControl1 = nullptr;
    TTabSheet *TabSheet2 = nullptr, *DrawTab = nullptr, *PaintTab = nullptr, *TabSheet1 = nullptr,
              *TabSheet7 = nullptr;
    TRastrumView* RastrumView2 = nullptr;
    TPanel *PaintColor = nullptr, *FillColor = nullptr, *TransparentColor = nullptr;
    TCheckBox *DrawBorderOpague1 = nullptr, *Filled1 = nullptr, *Transparent1 = nullptr;
    TEdit* Opacity1 = nullptr;
    TUpDown* Opacity1UpDown = nullptr;
    TEdit* FillTolerance1 = nullptr;
    TUpDown* FillTolerance1UpDown = nullptr;
    TCheckBox* chkContinuous = nullptr;
    TEdit* BrushSize = nullptr;
    TUpDown* BrushSizeUpDown = nullptr;
    TPanel* BrushColor = nullptr;
    TEdit* Transparency = nullptr;
    TUpDown* TransparencyUpDown = nullptr;
    TComboBox* Operation = nullptr;
    TCheckBox* chkAntialias = nullptr;
    TEdit* MagicWandTolerance1 = nullptr;
    TUpDown* MagicWandTolerance1UpDown = nullptr;
    TComboBox* RSMagicWandMode1 = nullptr;
    TCheckBox* MagicWandMaxFilter1 = nullptr;
    TCheckBox *DisplayGrid1 = nullptr, *BMP_HandleTransparency1 = nullptr, *EnableAlphaChannel1 = nullptr,
              *AutoFitOnLoad1 = nullptr;
    TEdit *NewWidth1 = nullptr, *NewHeight1 = nullptr;
    TUpDown *NewWidth1UpDown = nullptr, *NewHeight1UpDown = nullptr;
    TPanel* BackGroundColor = nullptr;
    TEdit* UndoLimit1 = nullptr;
    TUpDown* UndoLimit1UpDown = nullptr;
    // 4. Canvas.
    TPanel* CanvasPanel = nullptr;
    TRastrumView* RastrumView1 = nullptr;
    // 5., 6. Zoom bar and status bar.
    TScrollBar* ScrollBar1 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    // 7. Non-visual components.
    TColorDialog* ColorDialog1 = nullptr;
    TOpenDialog* OpenPictureDialog1 = nullptr;
    TSaveDialog* SavePictureDialog1 = nullptr;
    // The library's own file dialogs: the picture dialogs above take their filter text.
    TOpenRastrumDialog* OpenRastrumDialog1 = nullptr;
    TSaveRastrumDialog* SaveRastrumDialog1 = nullptr;
    TPopupMenu* PopupMenuMRU = nullptr;

  private:
    // Drawing, brushes and edit commands.
    void BindDrawingControls();
    bool DrawPageShown() const;
    bool PaintPageShown() const;
    // Layer 0 of the canvas view (the image), nullptr without layers.
    TRSBitmap* ImageBitmap() const;
    TPoint ViewToBitmap(int32_t X, int32_t Y) const;
    TColor PixelUnderPointer(int32_t X, int32_t Y) const;
    void StopViewInteraction();
    void ClosePickDialog();
    void MakeColorTransparent(TColor Color);
    void ErasePoint(int32_t X, int32_t Y);
    void RestoreShapeRect();
    void DrawShape(int32_t X, int32_t Y, bool Ellipse);
    void DrawingMove(TShiftState Shift, int32_t X, int32_t Y);
    void PickTransparentMove(TShiftState Shift, int32_t X, int32_t Y);
    int32_t BrushOperationIndex() const;
    void FillBrushOperations();
    void BrushButtonClick(TToolButton& Button);
    void PaintBrushMove(TShiftState Shift, int32_t X, int32_t Y);
    // One of the Paint page's brushes is down (else a stroke paints nothing).
    bool BrushDown() const;
    void SelectMode(int32_t Cursor, const TRSMouseInteract& Modes);
    // The mouse goes to one owner at a time: a tool of the page shown (a Draw tool on the Draw
    // page, a brush on the Paint page) or else the Select page's mode (the view's own
    // selecting and zooming, fSelectModes). A drawing tool put down ends that mode.
    bool ToolTakesTheMouse() const;
    void ApplyMouseOwner();
    void DrawToolClick(TToolButton& Button, int32_t DownCursor, int32_t UpCursor);
    TRSMouseInteract fSelectModes;
    void ImageSizeToParams();
    int32_t ImageColorCount() const;
    TTimer* fColorCountTimer = nullptr;
    // Puts the zoom bar at Position without the bar's own refresh (the caller refreshes).
    void MoveZoomBar(int32_t Position);
    bool fMovingZoomBar = false;
    // The I/O parameters' size from the image, the view, the undo buttons, the status bar.
    void RefreshAfterImageChange();
    bool ClipboardHasPicture();
    // Crop and Save Selection are enabled while there is a selection, Paste while the
    // clipboard holds a picture (looked at again only when the clipboard changed).
    void UpdateEditButtons();
    void UpdatePasteButton();
    TTimer* fClipboardTimer = nullptr;
    uint32_t fClipboardSeen = 0;
    void RunResizeCommand(bool Resampling);
    template <class F> void ConvertDepth(const std::string& Message, const std::string& Caption, F&& Work);
    std::unique_ptr<class TPickDialog> fPickDialog;
    std::unique_ptr<class TPickDialog> fClosedPickDialog;

    // The bars are built from the command rows (frmmain_commands.cpp).
    void BuildQuickAccessBar();
    void BuildRibbon();
    TToolButton* AddCommandButton(TToolBar& Bar, const TRSCommand& Row, const std::string& Name,
                                  bool DropDown);
    void BindCommandKeys();
    void RunCommandKey(const std::string& Command);
    class TKeyBindings* fKeys = nullptr;
    std::vector<std::pair<std::string, TToolButton*>> fCommandButtons;
    void BuildOptionPages();
    void BuildCanvas();
    void ApplySettings(const TMemIniFile& Ini);
    void WriteSettings(TMemIniFile& Ini) const;
    void AddMRUItem(const std::string& Path);
    // A colour panel's click: the colour dialog starting at the panel's colour.
    bool PickPanelColor(TPanel& Panel);
    // Runs a file command with the hourglass cursor, restored on every path; an exception
    // is reported in a message box.
    template <class F> void WithHourglass(F&& Fn);
    // Writes the image to Path; true when written. A failure is reported and leaves the
    // document's file as it was.
    bool SaveTo(const std::string& Path);
    bool SaveAsDocument();
    // The caption: "*" when modified, the document's file name, " - Rastrum Painter".
    void ShowCaption();
    // The zoom panel, the zoom bar and its hint (the view's zoom changes also on its own:
    // the zoom tool, the wheel).
    void ShowZoom();
    // Records an undo image of the image layer (a change of the user's: the document is
    // modified from here on, also when the undo limit records nothing).
    void RecordChange(const std::string& Caption, bool ClearRedo);
    bool fModified = false;
    // Where the image stands in its history against the state it was opened, made or last
    // saved in: the steps done since (negative: undone, the state lies in the redo list), and
    // whether that state can still be reached (a new change after undoing past it, or the
    // undo limit dropping its image, loses it). Delta moves the position; NewChange is a step
    // of the user's (not an undo or redo).
    int32_t fStepsFromSaved = 0;
    bool fSavedStateLost = false;
    void MoveInHistory(int32_t Delta, bool NewChange);
    // The file the picture came from when it holds more bits per sample than the picture
    // (a 16-bit PNG read into 8-bit colour): saving over it asks first. Empty: none.
    std::string fDeeperFile;
    int32_t fDeeperFileBits = 0, fPictureBits = 0;
    void NoteOpenedDepth(const std::string& FileName);
    // Before writing Path: asks when the save loses what the file holds (its pages beyond the
    // one shown, the depth of the file the picture came from); false when the user cancels.
    // Pages: the source file's page count when all of them are written (0: one page), and
    // SourceType its format.
    bool ConfirmSaveLosses(const std::string& Path, int32_t FileType, int32_t& Pages, int32_t& SourceType);
    // Writes the shown page from the view and every other page of the document's file (Pages
    // pages of format SourceType) into Path (a format of many frames); true when written.
    bool SavePages(const std::string& Path, int32_t FileType, int32_t Pages, int32_t SourceType);
    // The bits a pixel of the saved file has: the parameters' samples and bits, with the
    // alpha sample the writer adds for a picture with transparency.
    int32_t SavedPixelBits();
    // The folder of the last file opened or saved: where Save As starts for a new image.
    std::string fLastFolder;

    TPainterOptions fOptions;
    class TFrmMsg* fBusy = nullptr;
    std::string fSettingsFolder;
    bool fCreated = false;
    bool fDestroyed = false;
    // The recent-files list was read (or found missing) at start: only then is it written
    // back at exit, so a start that failed early cannot wipe the file.
    bool fMRULoaded = false;
};

} // namespace rs
