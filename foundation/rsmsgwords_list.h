#pragma once
// The message words, each declared once: W(Name, Number, English text). The number is the
// word's ordinal everywhere (TMsgLanguageWords, the language library, customised words),
// so a number never changes and new words are appended. rsmsgwords.h makes the
// enumeration of it, rsmsgwords_en.cpp the table of names and built-in English texts.

// clang-format off
#define RS_MSG_WORDS(W) \
    W(RSMSG_PREVIEW, 0, "Preview") \
    W(RSMSG_SOURCE, 1, "Original") \
    W(RSMSG_RESULT, 2, "Result") \
    W(RSMSG_OK, 3, "OK") \
    W(RSMSG_CANCEL, 4, "Cancel") \
    W(RSMSG_LOCKPREVIEW, 5, "Lock preview") \
    W(RSMSG_COPYRESULTTOSOURCE, 6, "Copy Result to Original") \
    W(RSMSG_CONTRAST, 7, "Contrast") \
    W(RSMSG_BRIGHTNESS, 8, "Brightness") \
    W(RSMSG_HUE, 9, "Hue") \
    W(RSMSG_SATURATION, 10, "Saturation") \
    W(RSMSG_VALUE, 11, "Value") \
    W(RSMSG_BASECOLOR, 12, "Base color") \
    W(RSMSG_NEWCOLOR, 13, "New color") \
    W(RSMSG_LUMINOSITY, 14, "Luminosity") \
    W(RSMSG_RED, 15, "Red") \
    W(RSMSG_GREEN, 16, "Green") \
    W(RSMSG_BLUE, 17, "Blue") \
    W(RSMSG_FILTERVALUES, 18, "Filter values") \
    W(RSMSG_PRESETS, 19, "Presets") \
    W(RSMSG_DIVISOR, 20, "Divisor") \
    W(RSMSG_LOAD, 21, "Load") \
    W(RSMSG_SAVE, 22, "Save") \
    W(RSMSG_EQUALIZATION, 23, "Equalization") \
    W(RSMSG_THRESHOLD, 24, "Threshold") \
    W(RSMSG_EQUALIZE, 25, "Equalize") \
    W(RSMSG_HISTOGRAM, 26, "Histogram") \
    W(RSMSG_GRAY, 27, "Gray") \
    W(RSMSG_LIGHT, 28, "Light") \
    W(RSMSG_LEFT, 29, "Left") \
    W(RSMSG_TOP, 30, "Top") \
    W(RSMSG_WIDTH, 31, "Width") \
    W(RSMSG_HEIGHT, 32, "Height") \
    W(RSMSG_COLOR, 33, "Color") \
    W(RSMSG_SOURCEIMAGEQUANTITY, 34, "Original image quantity") \
    W(RSMSG_LENS, 35, "Lens") \
    W(RSMSG_REFRACTION, 36, "Refraction") \
    W(RSMSG_PARAMETERSPREVIEW, 37, "Parameters preview") \
    W(RSMSG_QUALITY, 38, "Quality") \
    W(RSMSG_DCTMETHOD, 39, "DCT method") \
    W(RSMSG_SMOOTHINGFACTOR, 40, "Smoothing factor") \
    W(RSMSG_GRAYSCALE, 41, "Grayscale") \
    W(RSMSG_OPTIMALHUFFMAN, 42, "Optimal Huffman") \
    W(RSMSG_ORIGINALSIZE, 43, "Original size") \
    W(RSMSG_COMPRESSEDSIZE, 44, "Compressed size") \
    W(RSMSG_ADVANCED, 45, "Advanced") \
    W(RSMSG_PROGRESSIVE, 46, "Progressive") \
    W(RSMSG_COMPRESSION, 47, "Compression") \
    W(RSMSG_IMAGEINDEX, 48, "Image index") \
    W(RSMSG_PHOTOMETRIC, 49, "Photometric") \
    W(RSMsg_DocumentInfo, 50, "Document Info") \
    W(RSMSG_NAME, 51, "Name") \
    W(RSMSG_DESCRIPTION, 52, "Description") \
    W(RSMSG_PAGENAME, 53, "Page name") \
    W(RSMSG_PAGENUMBER, 54, "Page number") \
    W(RSMSG_OF, 55, "of") \
    W(RSMSG_INCH, 56, "inch") \
    W(RSMSG_COLORS, 57, "Colors") \
    W(RSMSG_TRANSPARENT, 58, "Transparent") \
    W(RSMSG_TRANSPARENTCOLOR, 59, "Transparent color") \
    W(RSMSG_INTERLACED, 60, "Interlaced") \
    W(RSMSG_BACKGROUND, 61, "Background") \
    W(RSMSG_HORIZPOSITION, 62, "Horizontal position") \
    W(RSMSG_VERTPOSITION, 63, "Vertical position") \
    W(RSMSG_DELAYTIME, 64, "Delay time") \
    W(RSMSG_FILTER, 65, "Filter") \
    W(RSMSG_WAVE, 66, "Wave") \
    W(RSMSG_AMPLITUDE, 67, "Amplitude") \
    W(RSMSG_WAVELENGTH, 68, "Wavelength") \
    W(RSMSG_PHASE, 69, "Phase") \
    W(RSMSG_REFLECTIVE, 70, "Reflective") \
    W(RSMSG_USERFILTER, 71, "User filter") \
    W(RSMSG_MORPHFILTER, 72, "Morphological filter") \
    W(RSMSG_WINDOWSIZE, 73, "Window size") \
    W(RSMSG_MAXIMUM, 74, "Maximum") \
    W(RSMSG_MINIMUM, 75, "Minimum") \
    W(RSMSG_OPENING, 76, "Opening") \
    W(RSMSG_CLOSING, 77, "Closing") \
    W(RSMSG_ROTATE, 78, "Rotate") \
    W(RSMSG_FLIP, 79, "Flip") \
    W(RSMsg_Horizontal, 80, "Horizontal") \
    W(RSMsg_Vertical, 81, "Vertical") \
    W(RSMsg_HorzCenter, 82, "Horz. Center") \
    W(RSMsg_VertCenter, 83, "Vert. Center") \
    W(RSMsg_ClickToSetTheGradientColor, 84, "Click to set the gradient color") \
    W(RSMsg_Diagonal, 85, "Diagonal") \
    W(RSMsg_DiagCenter, 86, "Diag. Center") \
    W(RSMsg_Gradient, 87, "Gradient") \
    W(RSMSG_FREQUENCYDOMAINIMAGE, 88, "Frequency domain image") \
    W(RSMSG_SELECTTHEREGIONTOCLEAR, 89, "Select the region to clear") \
    W(RSMSG_CLEAR, 90, "Clear") \
    W(RSMSG_RESET, 91, "Reset") \
    W(RSMSG_ANIMATE, 92, "Animate") \
    W(RSMSG_LOADFILTER, 93, "Load filter") \
    W(RSMSG_SAVEFILTER, 94, "Save filter") \
    W(RSMSG_BUMPMAP, 95, "Bump Map") \
    W(RSMSG_PRINT, 96, "Print") \
    W(RSMSG_MARGINS, 97, "Margins") \
    W(RSMSG_INCHES, 98, "inches") \
    W(RSMSG_RIGHT, 99, "Right") \
    W(RSMSG_BOTTOM, 100, "Bottom") \
    W(RSMSG_POSITION, 101, "Position") \
    W(RSMSG_SIZE, 102, "Size") \
    W(RSMSG_NORMAL, 103, "Normal") \
    W(RSMSG_FITTOPAGE, 104, "Fit to page") \
    W(RSMSG_STRETCHTOPAGE, 105, "Stretch to page") \
    W(RSMSG_SPECIFIEDSIZE, 106, "Specified size") \
    W(RSMSG_GAMMACORRECTION, 107, "Gamma correction") \
    W(RSMSG_PRINTSETUP, 108, "Print setup") \
    W(RSMSG_LEFTMARGIN, 109, "Left margin") \
    W(RSMSG_TOPMARGIN, 110, "Top margin") \
    W(RSMSG_RIGHTMARGIN, 111, "Right margin") \
    W(RSMSG_BOTTOMMARGIN, 112, "Bottom margin") \
    W(RSMSG_LOCATIONSIZE, 113, "Location and size") \
    W(RSMSG_TOPLEFT, 114, "Top Left") \
    W(RSMSG_TOPCENTER, 115, "Top Center") \
    W(RSMSG_TOPRIGHT, 116, "Top Right") \
    W(RSMSG_CENTERLEFT, 117, "Center Left") \
    W(RSMSG_CENTER, 118, "Center") \
    W(RSMSG_CENTERRIGHT, 119, "Center Right") \
    W(RSMSG_BOTTOMLEFT, 120, "Bottom Left") \
    W(RSMSG_BOTTOMCENTER, 121, "Bottom Center") \
    W(RSMSG_BOTTOMRIGHT, 122, "Bottom Right") \
    W(RSMSG_CLOSE, 123, "Close") \
    W(RSMSG_APPLY, 124, "Apply") \
    W(RSMSG_MEASUREUNITS, 125, "Measure units") \
    W(RSMSG_UNITS, 126, "Units") \
    W(RSMSG_RATE, 127, "Rate") \
    W(RSMSG_FILE, 128, "File") \
    W(RSMSG_MEM, 129, "Memory") \
    W(RSMSG_LOCKPREVIEWHINT, 130, "Keep the preview unchanged while adjusting the parameters") \
    W(RSMSG_PRINTALL, 131, "Print all") \
    W(RSMSG_PRINTSELECTED, 132, "Print selected") \
    W(RSMSG_ALLIMAGEFILES, 133, "All Image Files") \
    W(RSMSG_ALLVIDEOFILES, 134, "All Video Files") \
    W(RSMSG_ALLFILES, 135, "All Files") \
    W(RSMSG_HSV, 136, "HSV") \
    W(RSMSG_HSL, 137, "HSL") \
    W(RSMSG_RGB, 138, "RGB") \
    W(RSMSG_FFT, 139, "FFT") \
    W(RSMSG_SHARPEN, 140, "Sharpen") \
    W(RSMSG_CHANNELS, 141, "Channels") \
    W(RSMSG_PIXELS, 142, "pixels") \
    W(RSMSG_FRAMES, 143, "Frames") \
    W(RSMSG_BIT, 144, "bit") \
    W(RSMSG_BYTE, 145, "byte") \
    W(RSMSG_DPI, 146, "dpi") \
    W(RSMSG_KB, 147, "KB") \
    W(RSMSG_FIT, 148, "Fit") \
    W(RSMSG_OTHER, 149, "Other") \
    W(RSMSG_COLUMNS, 150, "Columns") \
    W(RSMSG_ROWS, 151, "Rows") \
    W(RSMSG_STYLE, 152, "Style") \
    W(RSMSG_SPACING, 153, "Spacing") \
    W(RSMSG_SELECTACQUIREDEVICE, 154, "Select Acquire Device") \
    W(RSMSG_SELECTANACQUISITIONDEVICE, 155, "Select an Acquisition Device") \
    W(RSMSG_Page_X_of_X, 156, "Page %d of %d") \
    W(RSMSG_X_Pages, 157, "%d pages") \
    W(RSMSG_Previous, 158, "Previous") \
    W(RSMSG_Next, 159, "Next") \
    W(RSMSG_THUMBNAILS, 160, "Thumbnails") \
    W(RSMSG_LEVELS, 161, "Levels") \
    W(RSMSG_INPUTLEVELS, 162, "Input levels") \
    W(RSMSG_OUTPUTLEVELS, 163, "Output levels") \
    W(RSMsg_None, 164, "None") \
    W(RSMsg_ADDINNERSHADOW, 165, "Add Inner Shadow") \
    W(RSMsg_ADJUSTBRIGHTNESSCONTRASTSATURATION, 166, "Adjust Brightness, Contrast and Saturation") \
    W(RSMsg_ADJUSTGAINOFFSET, 167, "Adjust Gain and Offset") \
    W(RSMsg_AdjustLuminanceSaturation, 168, "Adjust Luminance and Saturation") \
    W(RSMsg_ADJUSTTEMPERATURE, 169, "Adjust Temperature") \
    W(RSMsg_ADJUSTTINT, 170, "Adjust Tint") \
    W(RSMsg_Automatic, 171, "Automatic") \
    W(RSMsg_AUTOSHARPEN, 172, "Auto Sharpen") \
    W(RSMsg_BLUR, 173, "Blur") \
    W(RSMsg_AlphaFill, 174, "Alpha Fill") \
    W(RSMsg_FloodFill, 175, "Flood Fill") \
    W(RSMsg_CASTCOLORRANGE, 176, "Cast Color Range") \
    W(RSMsg_CLEARSEL, 177, "Clear Selection") \
    W(RSMsg_COLORIZE, 178, "Colorize") \
    W(RSMsg_CONVERTTO, 179, "Convert Pixels") \
    W(RSMsg_CONVERTTO24BIT, 180, "Convert to 24bit") \
    W(RSMsg_CONVERTTOPALETTE, 181, "Convert to Palette") \
    W(RSMsg_CONVERTTOSEPIA, 182, "Sepia") \
    W(RSMsg_CONVOLVE, 183, "Convolve") \
    W(RSMsg_DECRYPT, 184, "Decrypt") \
    W(RSMsg_DEINTERLACE, 185, "Deinterlace") \
    W(RSMsg_ReorderColorChannels, 186, "Reorder Color Channels") \
    W(RSMsg_EDGEDETECT, 187, "Edge Detection") \
    W(RSMsg_ENCRYPT, 188, "Encrypt") \
    W(RSMsg_FEATHEREDGES, 189, "Feather Edges") \
    W(RSMsg_FILL, 190, "Fill") \
    W(RSMsg_FTCLEARZONE, 191, "FFT Clear Zone") \
    W(RSMsg_HISTAUTOEQUALIZE, 192, "Auto-Equalization") \
    W(RSMsg_INTENSITY, 193, "Intensity") \
    W(RSMsg_AdjustHistogram, 194, "Adjust Histogram") \
    W(RSMsg_MAPGRAYTOCOLOR, 195, "Map Gray to Color") \
    W(RSMsg_MATCHHSVRANGE, 196, "Match HSV Range") \
    W(RSMsg_MEDIANFILTER, 197, "Median Filter") \
    W(RSMsg_MERGEWITHMASK, 198, "Merge with Mask") \
    W(RSMsg_MERGE, 199, "Merge") \
    W(RSMsg_Monochrome, 200, "Monochrome") \
    W(RSMsg_MOTIONBLUR, 201, "Motion Blur") \
    W(RSMsg_PAINTMARK, 202, "Paint Mark") \
    W(RSMsg_PERSPECTIVEDRAW, 203, "Perspective Draw") \
    W(RSMsg_ConvolutionFilter, 204, "Convolution Filter") \
    W(RSMsg_PROJECTDRAW, 205, "Project Draw") \
    W(RSMsg_RADIALSTRETCH, 206, "Radial Stretch") \
    W(RSMsg_RANDOMIZE, 207, "Randomize") \
    W(RSMsg_REFLECTION, 208, "Reflection") \
    W(RSMsg_REMOVECHROMAKEY, 209, "Remove Chroma Key") \
    W(RSMsg_REMOVEISOLATEDPIXELS, 210, "Remove Isolated Pixels") \
    W(RSMsg_REMOVENOISE, 211, "Remove Noise") \
    W(RSMsg_RESIZECANVASXX, 212, "Resize Canvas to %dx%d") \
    W(RSMsg_ROUNDIMAGE, 213, "Round Image") \
    W(RSMSG_ConvertToXColors, 214, "Convert to %d colors") \
    W(RSMsg_SHIFTCHANNEL, 215, "Shift Channel") \
    W(RSMSG_TileImage, 216, "Tile Image") \
    W(RSMsg_UNSHARPEN, 217, "Unsharpen") \
    W(RSMsg_WALLISFILTER, 218, "Wallis Filter") \
    W(RSMsg_WHITEBALANCE, 219, "White Balance") \
    W(RSMsg_WRITEHIDDENDATA, 220, "Write Hidden Data") \
    W(RSMSG_AdjustHSV, 221, "Adjust HSV") \
    W(RSMSG_AdjustHSL, 222, "Adjust HSL") \
    W(RSMSG_AdjustRGB, 223, "Adjust RGB") \
    W(RSMsg_ColorCurve, 224, "Color Curve") \
    W(RSMsg_ResetAll, 225, "Reset All") \
    W(RSMsg_All, 226, "All") \
    W(RSMSG_RESIZE, 227, "Resize") \
    W(RSMSG_CURRENT, 228, "Current") \
    W(RSMSG_NEW, 229, "New") \
    W(RSMSG_SCALE, 230, "Scale") \
    W(RSMSG_MAINTAINASPECTRATIO, 231, "Maintain aspect ratio") \
    W(RSMSG_MAINTAINASPECTRATIO_HINT, 232, "Keep the proportion of width and height when resizing") \
    W(RSMsg_ApplyQualityFilter, 233, "Apply Quality Filter") \
    W(RSMsg_UseAFilterToImproveTheQualityOfTheImage, 234, "Use a filter to improve the quality of the image") \
    W(RSMsg_SoftShadow, 235, "Soft Shadow") \
    W(RSMsg_AddSoftShadow, 236, "Add Soft Shadow") \
    W(RSMsg_Radius, 237, "Radius") \
    W(RSMsg_Offset, 238, "Offset") \
    W(RSMsg_All_Glow, 239, "Glow") \
    W(RSMsg_Inner_Glow_B, 240, "Inner Glow") \
    W(RSMsg_AutoEnhance, 241, "Auto-Enhance") \
    W(RSMsg_AutoEnhanceMethod, 242, "Enhancement method") \
    W(RSMsg_General, 243, "General") \
    W(RSMsg_ToneMapping, 244, "Tone Mapping") \
    W(RSMsg_Slope, 245, "Slope") \
    W(RSMsg_Range, 246, "Range") \
    W(RSMsg_Gamma, 247, "Gamma") \
    W(RSMSG_Crop, 248, "Crop") \
    W(RSMSG_CropImage, 249, "Crop Image") \
    W(RSMsg_EditImage, 250, "Edit Image") \
    W(RSMsg_Linear, 251, "Linear") \
    W(RSMsg_LinearClipped, 252, "Linear Clipped") \
    W(RSMsg_Logarithmic, 253, "Logarithmic") \
    W(RSMsg_ResizeImage, 254, "Resize Image") \
    W(RSMsg_ConvertToGray, 255, "Convert to Gray") \
    W(RSMsg_InsertText, 256, "Insert Text") \
    W(RSMsg_CropToSelection, 257, "Crop to Selection") \
    W(RSMsg_Negative, 258, "Negative") \
    W(RSMsg_RemoveRedEyes, 259, "Remove Red Eyes") \
    W(RSMsg_SNNSmoothing, 260, "SNN Smoothing") \
    W(RSMsg_Pixelize, 261, "Pixelize") \
    W(RSMsg_PencilSketch, 262, "Pencil Sketch") \
    W(RSMsg_Cut, 263, "Cut") \
    W(RSMsg_CutSelection, 264, "Cut Selection") \
    W(RSMsg_Copy, 265, "Copy") \
    W(RSMsg_Paste, 266, "Paste") \
    W(RSMsg_Filename, 267, "Filename") \
    W(RSMSG_Folder, 268, "Folder") \
    W(RSMSG_Dimensions, 269, "Dimensions") \
    W(RSMSG_Type, 270, "Type") \
    W(RSMSG_DateCreated, 271, "Date Created") \
    W(RSMSG_DateModified, 272, "Date Modified") \
    W(RSMsg_Properties, 273, "Properties") \
    W(RSMsg_Caption, 274, "Caption") \
    W(RSMsg_FillPage, 275, "Fill Page") \
    W(RSMsg_MultiplePages, 276, "Multiple Pages") \
    W(RSMsg_PagesAcross, 277, "Pages Across") \
    W(RSMsg_PagesDown, 278, "Pages Down") \
    W(RSMsg_PageCount, 279, "Page Count") \
    W(RSMsg_ImageCount, 280, "Image Count") \
    W(RSMsg_EditPointsOfLayerLines, 281, "Edit points of layer lines") \
    W(RSMsg_RotateLayers, 282, "Rotate Layers") \
    W(RSMsg_MoveLayers, 283, "Move Layers") \
    W(RSMsg_ResizeLayers, 284, "Resize Layers") \
    W(RSMsg_RemoveLayer, 285, "Remove Layer") \
    W(RSMsg_ArrangeLayers, 286, "Arrange Layers") \
    W(RSMsg_SetLayerProperties, 287, "Layer Properties") \
    W(RSMsg_ConvertToImageLayer, 288, "Convert to Image Layer") \
    W(RSMsg_ConvertToPolylineLayer, 289, "Convert to Polyline Layer") \
    W(RSMsg_MergeLayers, 290, "Merge Layers") \
    W(RSMsg_GroupLayers, 291, "Group Layers") \
    W(RSMsg_UngroupLayers, 292, "Ungroup Layers") \
    W(RSMsg_CropBackgroundToSelection, 293, "Crop Background to Selection") \
    W(RSMsg_EditLayerText, 294, "Edit Layer Text") \
    W(RSMsg_SpecifyText, 295, "Specify Text") \
    W(RSMsg_PaintBrush, 296, "Paint Brush") \
    W(RSMsg_Eraser, 297, "Eraser") \
    W(RSMsg_Retouch, 298, "Retouch") \
    W(RSMsg_CloneBrushTool, 299, "Clone Brush") \
    W(RSMsg_ROTATEANDCROP, 300, "Rotate and Crop") \
    W(RSMsg_SelectImage, 301, "Select Image") \
    W(RSMsg_XIsNotAValidFolder, 302, "\"%s\" is not a valid folder") \
    W(RSMsg_SelectAFolderToOpen, 303, "Select a folder to open") \
    W(RSMsg_AddImageLayers, 304, "Add Image Layers") \
    W(RSMsg_AddShapeLayers, 305, "Add Shape Layers") \
    W(RSMsg_AddLineLayers, 306, "Add Line Layers") \
    W(RSMsg_AddPolylineLayers, 307, "Add Polyline Layers") \
    W(RSMsg_AddAngleLayers, 308, "Add Angle Layers") \
    W(RSMsg_AddTextLayers, 309, "Add Text Layers") \
    W(RSMsg_NewImageLayer, 310, "New Image Layer") \
    W(RSMsg_NewShapeLayer, 311, "New Shape Layer") \
    W(RSMsg_NewLineLayer, 312, "New Line Layer") \
    W(RSMsg_NewPolylineLayer, 313, "New Polyline Layer") \
    W(RSMsg_NewAngleLayer, 314, "New Angle Layer") \
    W(RSMsg_NewTextLayer, 315, "New Text Layer") \
    W(RSMsg_NewMaskLayer, 316, "New Mask Layer") \
    W(RSMsg_MeasureARectangularArea, 317, "Measure a rectangular area") \
    W(RSMsg_MeasureTheDistanceBetweenTwoPoints, 318, "Measure the distance between two points") \
    W(RSMsg_MeasureArea, 319, "Measure Area") \
    W(RSMsg_MeasureLength, 320, "Measure Length") \
    W(RSMsg_FlipHorizontal, 321, "Flip Horizontal") \
    W(RSMsg_FlipVertical, 322, "Flip Vertical") \
    W(RSMsg_SaveContactSheets, 323, "Save Contact Sheets") \
    W(RSMsg_PageX, 324, "Page %d") \
    W(RSMsg_Flat, 325, "Flat") \
    W(RSMSG_BaseFilename, 326, "Base Filename") \
    W(RSMsg_Heading, 327, "Heading") \
    W(RSMsg_AddPageNumber, 328, "Add Page Number") \
    W(RSMsg_Specify, 329, "Specify") \
    W(RSMsg_Border, 330, "Border") \
    W(RSMsg_BorderWidth, 331, "Border Width") \
    W(RSMsg_SetTheWidthOfTheLayerBorder, 332, "Set the width of the layer border") \
    W(RSMsg_Font, 333, "Font") \
    W(RSMsg_FontSize, 334, "Font Size") \
    W(RSMsg_SpecifyTheFontSize, 335, "Specify the Font Size") \
    W(RSMsg_FontColor, 336, "Font Color") \
    W(RSMsg_Blank, 337, "Blank") \
    W(RSMsg_Mask, 338, "Mask") \
    W(RSMsg_ZoomIn, 339, "Zoom In") \
    W(RSMsg_ZoomOut, 340, "Zoom Out") \
    W(RSMsg_DeleteSelection, 341, "Delete Selection") \
    W(RSMsg_Image, 342, "Image") \
    W(RSMsg_Edit, 343, "Edit") \
    W(RSMsg_View, 344, "View") \
    W(RSMsg_Sorting, 345, "Sorting") \
    W(RSMsg_Language, 346, "Language") \
    W(RSMsg_Interaction, 347, "Interaction") \
    W(RSMsg_Tools, 348, "Tools") \
    W(RSMsg_Help, 349, "Help") \
    W(RSMsg_AlignTextLeft, 350, "Align Text Left") \
    W(RSMsg_AlignTextRight, 351, "Align Text Right") \
    W(RSMsg_CenterText, 352, "Center Text") \
    W(RSMsg_JustifyText, 353, "Justify Text") \
    W(RSMsg_SelectFont, 354, "Select Font") \
    W(RSMsg_Bold, 355, "Bold") \
    W(RSMsg_Italic, 356, "Italic") \
    W(RSMsg_Underline, 357, "Underline") \
    W(RSMsg_Bullets, 358, "Bullets") \
    W(RSMsg_Numbering, 359, "Numbering") \
    W(RSMsg_Alignment, 360, "Alignment") \
    W(RSMsg_Find, 361, "Find") \
    W(RSMsg_SearchForTextInYourDocument, 362, "Search for text in your document") \
    W(RSMsg_FindNext, 363, "Find Next") \
    W(RSMsg_FindNextInstanceOfTheText, 364, "Find next instance of the text") \
    W(RSMsg_Replace, 365, "Replace") \
    W(RSMsg_BatchFindAndReplaceTextInYourDocument, 366, "Batch find and replace text in your document") \
    W(RSMsg_BrowseForAnImageToInsertIntoYourDocument, 367, "Browse for an image to insert into your document") \
    W(RSMsg_InsertObject, 368, "Insert Object") \
    W(RSMsg_InsertAnObjectIntoYourDocument, 369, "Insert an object into your document") \
    W(RSMsg_PasteSpecial, 370, "Paste Special") \
    W(RSMsg_CustomPasteContentFromTheClipboard, 371, "Paste content from the clipboard in a chosen format") \
    W(RSMsg_LoadAnImageFromFile, 372, "Load an image from file") \
    W(RSMsg_Shape, 373, "Shape") \
    W(RSMsg_Rotation, 374, "Rotation") \
    W(RSMsg_LockAspectRatio, 375, "Lock Aspect Ratio") \
    W(RSMsg_SelectColor, 376, "Select Color") \
    W(RSMsg_BrushSize, 377, "Brush Size") \
    W(RSMsg_Circle, 378, "Circle") \
    W(RSMsg_Rectangle, 379, "Rectangle") \
    W(RSMsg_RoundRect, 380, "Rounded Rect") \
    W(RSMsg_BrushProperties, 381, "Brush Properties") \
    W(RSMsg_ClickToSpecifyBrushProperties, 382, "Click to specify brush properties") \
    W(RSMsg_LoadBrush, 383, "Load Brush") \
    W(RSMsg_Lock, 384, "Lock") \
    W(RSMsg_Feathering, 385, "Feathering") \
    W(RSMsg_Transparency, 386, "Transparency") \
    W(RSMsg_Opacity, 387, "Opacity") \
    W(RSMsg_Tolerance, 388, "Tolerance") \
    W(RSMsg_EraserOpacity, 389, "Eraser Opacity") \
    W(RSMsg_SmudgePressure, 390, "Smudge Pressure") \
    W(RSMsg_BlurRadius, 391, "Blur Radius") \
    W(RSMsg_SmoothRadius, 392, "Smooth Radius") \
    W(RSMsg_BlockSize, 393, "Block Size") \
    W(RSMsg_OpenFile, 394, "Open File") \
    W(RSMsg_SaveAs, 395, "Save As") \
    W(RSMsg_InsertImage, 396, "Insert Image") \
    W(RSMsg_PastePlain, 397, "Paste Plain") \
    W(RSMsg_Default, 398, "Default") \
    W(RSMsg_CreateFolder, 399, "Create Folder") \
    W(RSMsg_NameOfNewFolder, 400, "Name of new folder") \
    W(RSMsg_Acquire, 401, "Acquire") \
    W(RSMsg_AddFromFile, 402, "Add from File") \
    W(RSMsg_AddLayers, 403, "Add Layers") \
    W(RSMsg_NewLayer, 404, "New Layer") \
    W(RSMsg_AdjustColors, 405, "Adjust Colors") \
    W(RSMsg_AutoEqualizeColors, 406, "Auto Equalize Colors") \
    W(RSMsg_AutoRotateDisplay, 407, "Auto-Rotate Display") \
    W(RSMsg_AutoShrink, 408, "Auto-Shrink") \
    W(RSMsg_AutoStretch, 409, "Auto-Stretch") \
    W(RSMsg_BringForward, 410, "Bring Forward") \
    W(RSMsg_BringToFront, 411, "Bring to Front") \
    W(RSMsg_CircularSelect, 412, "Circular Select") \
    W(RSMsg_CopySelection, 413, "Copy Selection") \
    W(RSMsg_CropTransparency, 414, "Crop Transparency") \
    W(RSMsg_Delete, 415, "Delete") \
    W(RSMsg_DeselectAll, 416, "Deselect All") \
    W(RSMsg_Deselect, 417, "Deselect") \
    W(RSMsg_InvertSelection, 418, "Invert Selection") \
    W(RSMsg_FirstFrame, 419, "First Frame") \
    W(RSMsg_FitImageToHeight, 420, "Fit Image to Height") \
    W(RSMsg_FitImageToWidth, 421, "Fit Image to Width") \
    W(RSMsg_FitImage, 422, "Fit Image") \
    W(RSMsg_ImageEffects, 423, "Image Effects") \
    W(RSMsg_ImageSaveProperties, 424, "Image Save Properties") \
    W(RSMsg_LassoSelect, 425, "Lasso Select") \
    W(RSMsg_LastFrame, 426, "Last Frame") \
    W(RSMsg_LoadFileAsLayer, 427, "Load File as Layer") \
    W(RSMsg_LoopPlayback, 428, "Loop Playback") \
    W(RSMsg_MergeAllLayers, 429, "Merge All Layers") \
    W(RSMsg_NextFrame, 430, "Next Frame") \
    W(RSMsg_PasteAsLayer, 431, "Paste as Layer") \
    W(RSMsg_PolygonSelect, 432, "Polygon Select") \
    W(RSMsg_PreviousFrame, 433, "Previous Frame") \
    W(RSMsg_PrintAllThumbnails, 434, "Print All Thumbnails") \
    W(RSMsg_PrintPreview, 435, "Print Preview") \
    W(RSMsg_PrintThumbnails, 436, "Print Thumbnails") \
    W(RSMsg_PrintToPage, 437, "Print to Page") \
    W(RSMsg_RectangularSelect, 438, "Rectangular Select") \
    W(RSMsg_Redo, 439, "Redo") \
    W(RSMsg_Rotate180, 440, "Rotate 180°") \
    W(RSMsg_RotateLeft, 441, "Rotate Left") \
    W(RSMsg_RotateRight, 442, "Rotate Right") \
    W(RSMsg_SaveProperties, 443, "Save Properties") \
    W(RSMsg_ScrollImage, 444, "Scroll Image") \
    W(RSMsg_ScrollToCursor, 445, "Scroll to Cursor") \
    W(RSMsg_SelectAcquisitionSource, 446, "Select Acquisition Source") \
    W(RSMsg_SelectAll, 447, "Select All") \
    W(RSMsg_SelectAllContent, 448, "Select All Content") \
    W(RSMsg_SelectByColor, 449, "Select by Color") \
    W(RSMsg_Select, 450, "Select") \
    W(RSMsg_SendBackward, 451, "Send Backward") \
    W(RSMsg_SendToBack, 452, "Send to Back") \
    W(RSMsg_SingleFrameOnly, 453, "Single Frame Only") \
    W(RSMsg_Undo, 454, "Undo") \
    W(RSMsg_ZoomToFullSize, 455, "Zoom to Full Size") \
    W(RSMsg_ZoomToSelection, 456, "Zoom to Selection") \
    W(RSMsg_ClearAllImages, 457, "Clear All Images") \
    W(RSMsg_ClearAll, 458, "Clear All") \
    W(RSMsg_ClearThisImage, 459, "Clear This Image") \
    W(RSMsg_ClearYourSelection, 460, "Clear your selection") \
    W(RSMsg_ClickTheImageAndDragTheMouseToScroll, 461, "Click the image and drag the mouse to scroll") \
    W(RSMsg_ContinuouslyLoopThePlaybackOfAGIFOrAVIFile, 462, "Continuously loop the playback of a GIF or AVI file") \
    W(RSMsg_CopyImageToTheClipboard, 463, "Copy image to the clipboard") \
    W(RSMsg_CopyCurrentImageOrSelectionToTheClipboard, 464, "Copy the current image or selection to the clipboard") \
    W(RSMsg_CopyTheImageToTheClipboardAndRemoveIt, 465, "Copy the image to the clipboard and remove it") \
    W(RSMsg_CutTheSelectionToTheClipboard, 466, "Cut the current selection to the clipboard") \
    W(RSMsg_CopyTheCurrentSelectionToTheClipboard, 467, "Copy the current selection to the clipboard") \
    W(RSMsg_DisplayAPreviewOfThisImageForPrinting, 468, "Display a preview of this image for printing") \
    W(RSMsg_DisplayAPreviewOfYourPrinting, 469, "Display a preview of your printing") \
    W(RSMsg_DisplayLargeImagesAtTheWindowSize, 470, "Display large images at the window size") \
    W(RSMsg_DisplayOnlyTheActiveFrame, 471, "Display only the active frame") \
    W(RSMsg_DisplaySmallImagesAtTheWindowSize, 472, "Display small images at the window size") \
    W(RSMsg_DisplayTheAnimationOfAGIFOrAVIFile, 473, "Display the animation of a GIF or AVI file") \
    W(RSMsg_DisplayTheFirstFrameOfThisImage, 474, "Display the first frame of this image") \
    W(RSMsg_DisplayTheImageAtFullSize, 475, "Display image at full size (100% zoom)") \
    W(RSMsg_DisplayTheImageAtTheHeightOfTheWindow, 476, "Display the image at the height of the window") \
    W(RSMsg_DisplayTheImageAtTheSizeOfTheWindow, 477, "Display image at the size of the window") \
    W(RSMsg_DisplayTheImageAtTheWidthOfTheWindow, 478, "Display image at the width of the window") \
    W(RSMsg_DisplayTheImageLarger, 479, "Display image larger") \
    W(RSMsg_DisplayTheImageSmaller, 480, "Display image smaller") \
    W(RSMsg_DisplayTheLastFrameOfThisImage, 481, "Display the last frame of this image") \
    W(RSMsg_DisplayTheNextFrameOfThisImage, 482, "Display the next frame of this image") \
    W(RSMsg_DisplayThePriorFrameOfThisImage, 483, "Display the prior frame of this image") \
    W(RSMsg_EditPointsOfAPolyline, 484, "Edit points of a polyline") \
    W(RSMsg_EqualizesTheColorHistogramForTheSelectedRegion, 485, "Equalizes the color histogram for the selected region") \
    W(RSMsg_FlipTheImageFromLeftToRight, 486, "Flip the image from left to right") \
    W(RSMsg_FlipTheImageFromTopToBottom, 487, "Flip the image from top to bottom") \
    W(RSMsg_InvertTheColorsOfTheImage, 488, "Invert the colors of the image") \
    W(RSMsg_LeftClickTheImageToZoomInRightClickToZoomOut, 489, "Left-click the image to Zoom In. Right-click to Zoom Out") \
    W(RSMsg_MergeAllLayersOfTheImageIntoASingleOne, 490, "Merge all layers of the image into a single one") \
    W(RSMsg_MoveTheMouseToScrollTheImage, 491, "Move the mouse to scroll the image") \
    W(RSMsg_MoveTheSelectedLayerBackward, 492, "Move the selected layer backward") \
    W(RSMsg_MoveTheSelectedLayerForward, 493, "Move the selected layer forward") \
    W(RSMsg_PasteFromTheClipboard, 494, "Paste from the clipboard") \
    W(RSMsg_PasteTheContentOfTheClipboardAsANewLayer, 495, "Paste the content of the clipboard as a new layer") \
    W(RSMsg_PerformColorEnhancementFunctionsOnTheImage, 496, "Perform color enhancement functions on the image") \
    W(RSMsg_PerformAnIrregularSelectionOfYourImageByClickingTheMouse, 497, "Perform an irregular selection of your image by clicking the mouse") \
    W(RSMsg_PerformAnIrregularSelectionOfYourImageByDraggingTheMouse, 498, "Perform an irregular selection of your image by dragging the mouse") \
    W(RSMsg_PerformEffectsOnTheImage, 499, "Perform effects on the image") \
    W(RSMsg_PlaybackTheseFramesInSequence, 500, "Play back these frames in sequence") \
    W(RSMsg_PositionTheSelectedLayerBehindAllOthers, 501, "Position the selected layer behind all others") \
    W(RSMsg_PrintAllImagesOfTheGridAsASheetOfThumbnails, 502, "Print all images of the grid as a sheet of thumbnails") \
    W(RSMsg_PrintTheSelectedImagesAsASheetOfThumbnails, 503, "Print the selected images as a sheet of thumbnails") \
    W(RSMsg_PrintThisImageAtItsOriginalSize, 504, "Print this image at its original size") \
    W(RSMsg_PrintThisImageToFitThePage, 505, "Print this image to fit the page") \
    W(RSMsg_PromptForAnImageFileToLoadAsANewLayer, 506, "Prompt for an image file to load as a new layer") \
    W(RSMsg_RedoTheLastActionThatWasUndone, 507, "Redo the last action that was undone") \
    W(RSMsg_ReduceTheColorsOfTheImageToGrayscale, 508, "Reduce the colors of the image to grayscale") \
    W(RSMsg_CropTheImageToTheCurrentSelection, 509, "Crop the image to the current selection") \
    W(RSMsg_RemoveTheRedEyeEffectFromTheSelection, 510, "Remove the red eye effect from the selection") \
    W(RSMsg_RemoveTheSelectedImage, 511, "Remove the selected image") \
    W(RSMsg_RemoveTheSelectedLayersFromTheImage, 512, "Remove the selected layers from the image") \
    W(RSMsg_RemoveTheTransparentBordersFromTheSelectedLayers, 513, "Remove the transparent borders from the selected layers") \
    W(RSMsg_RestartPlaybackAfterItCompletes, 514, "Restart playback after it completes") \
    W(RSMsg_RetrieveAnImageFromACameraOrScanner, 515, "Retrieve an image from a camera or scanner") \
    W(RSMsg_RetrieveImagesFromACameraOrScanner, 516, "Retrieve images from a camera or scanner") \
    W(RSMsg_RotateTheImage180Clockwise, 517, "Rotate the image 180° clockwise") \
    W(RSMsg_RotateTheImage90Clockwise, 518, "Rotate the image 90° clockwise") \
    W(RSMsg_RotateTheImage90CounterClockwise, 519, "Rotate the image 90° counter-clockwise") \
    W(RSMsg_SaveChangesToThisImageToFile, 520, "Save changes to this image to file") \
    W(RSMsg_SaveThisImageToANewFilename, 521, "Save this image to a new filename") \
    W(RSMsg_SelectACircularAreaOfYourImage, 522, "Select a circular area of your image") \
    W(RSMsg_SelectAPortionOfYourImageOfASimilarColor, 523, "Select areas of your image of a similar color") \
    W(RSMsg_SelectARectangularAreaOfYourImage, 524, "Select a rectangular area of your image") \
    W(RSMsg_SelectAllImagesInTheGrid, 525, "Select all images in the grid") \
    W(RSMsg_SelectAnAreaOfTheImageToZoomInto, 526, "Select an area of the image to zoom into") \
    W(RSMsg_SelectTheCameraOrScannerToAcquireImagesFrom, 527, "Select the camera or scanner to acquire images from") \
    W(RSMsg_SelectTheFirstFrame, 528, "Select the first frame") \
    W(RSMsg_SelectTheLastFrame, 529, "Select the last frame") \
    W(RSMsg_SelectTheNextFrame, 530, "Select the next frame") \
    W(RSMsg_SelectThePreviousFrame, 531, "Select the previous frame") \
    W(RSMsg_SpecifyAdvancedPropertiesForAllImages, 532, "Specify advanced properties for all images") \
    W(RSMsg_SpecifyAdvancedPropertiesForThisImage, 533, "Specify advanced properties for this image") \
    W(RSMsg_UndoTheLastAction, 534, "Undo the last action") \
    W(RSMsg_UndoTheLastEdit, 535, "Undo the last edit") \
    W(RSMsg_UseTheMouseToMoveLayers, 536, "Use the mouse to move layers") \
    W(RSMsg_UseTheMouseToResizeLayers, 537, "Use the mouse to resize layers") \
    W(RSMsg_UseTheMouseToRotateLayers, 538, "Use the mouse to rotate layers") \
    W(RSMsg_ZoomToX, 539, "Zoom to %d%%") \
    W(RSMsg_Zoom, 540, "Zoom") \
    W(RSMsg_DisplayImageAtXZoom, 541, "Display image at %d%% zoom") \
    W(RSMsg_CustomRotate, 542, "Custom Rotate") \
    W(RSMsg_RotateImageByACustomAngle, 543, "Rotate image by a custom angle") \
    W(RSMsg_SpecifyANewSizeForTheImage, 544, "Specify a new size for the image") \
    W(RSMsg_CopyFiles, 545, "Copy Files") \
    W(RSMsg_CopyFilesToClipboard, 546, "Copy Files to Clipboard") \
    W(RSMsg_CopyTheSelectedFilesToANewFolder, 547, "Copy the selected files to a new folder") \
    W(RSMsg_CopyTheSelectedFilesToTheClipboard, 548, "Copy the selected files to the clipboard") \
    W(RSMsg_CutFilesToClipboard, 549, "Cut Files to Clipboard") \
    W(RSMsg_CutTheSelectedFilesToTheClipboard, 550, "Cut the selected files to the clipboard") \
    W(RSMsg_DeleteFiles, 551, "Delete Files") \
    W(RSMsg_DeleteTheSelectedFilesFromTheFolder, 552, "Delete the selected files from the folder") \
    W(RSMsg_GoUp, 553, "Go Up") \
    W(RSMsg_MoveFiles, 554, "Move Files") \
    W(RSMsg_MoveTheSelectedFilesToANewFolder, 555, "Move the selected files to a new folder") \
    W(RSMsg_OpenTheParentOfTheCurrentFolder, 556, "Open the parent of the current folder") \
    W(RSMsg_OpenTheSelectedFileInTheDefaultViewer, 557, "Open the selected file in the default viewer") \
    W(RSMsg_PasteFilesFromClipboard, 558, "Paste Files from Clipboard") \
    W(RSMsg_PasteFilesFromTheClipboardToThisFolder, 559, "Paste files from the clipboard to this folder") \
    W(RSMsg_Refresh, 560, "Refresh") \
    W(RSMsg_RefreshTheFileListing, 561, "Refresh the file listing") \
    W(RSMsg_WhereDoYouWantToMoveTheseFiles, 562, "Where do you want to move these files?") \
    W(RSMsg_WhereDoYouWantToCopyTheseFiles, 563, "Where do you want to copy these files?") \
    W(RSMsg_RenameFile, 564, "Rename File") \
    W(RSMsg_SpecifyANewNameForTheSelectedFile, 565, "Specify a new name for the selected file") \
    W(RSMsg_SpecifyNewName, 566, "Specify new name") \
    W(RSMsg_SelectFolder, 567, "Select Folder") \
    W(RSMsg_CreateANewFolderAtTheCurrentLocation, 568, "Create a new folder at the current location") \
    W(RSMsg_PerformEditingFunctionsOnTheImage, 569, "Perform editing functions on the image") \
    W(RSMsg_PreviewEffects, 570, "Preview Effects") \
    W(RSMsg_PreviewEffectsToEditAndEnhanceTheImage, 571, "Preview effects to edit and enhance the image") \
    W(RSMsg_ThumbnailView, 572, "Thumbnail View") \
    W(RSMsg_DisplayLargeThumbnails, 573, "Display large thumbnails") \
    W(RSMsg_DetailView, 574, "Detail View") \
    W(RSMsg_DisplayFileDetails, 575, "Display file details") \
    W(RSMsg_SortByX, 576, "Sort by %s") \
    W(RSMsg_Ascending, 577, "Ascending") \
    W(RSMsg_Descending, 578, "Descending") \
    W(RSMsg_SortAscending, 579, "Sort Ascending") \
    W(RSMsg_SortDescending, 580, "Sort Descending") \
    W(RSMsg_SelectAllLayersOfTheImage, 581, "Select all layers of the image") \
    W(RSMsg_DeselectAllLayersOfTheImage, 582, "Deselect all layers of the image") \
    W(RSMsg_AddSelectedLayersToASelectionGroup, 583, "Add selected layers to a selection group") \
    W(RSMsg_RemoveSelectedLayersFromSelectionGroup, 584, "Remove selected layers from selection group") \
    W(RSMsg_MergeSelectedLayersIntoASingleLayer, 585, "Merge selected layers into a single layer") \
    W(RSMsg_ColumnView, 586, "Column View") \
    W(RSMsg_DisplayFileColumns, 587, "Display file columns") \
    W(RSMsg_LargeThumbnailView, 588, "Large Thumbnail View") \
    W(RSMsg_DisplayThumbnails, 589, "Display thumbnails") \
    W(RSMsg_FileListView, 590, "File List View") \
    W(RSMsg_DisplayFileList, 591, "Display file list") \
    W(RSMsg_ShowColumnX, 592, "Show %s Column") \
    W(RSMsg_ShowRulers, 593, "Show Rulers") \
    W(RSMsg_ShowMeasurementRulersBesideImage, 594, "Show measurement rulers beside image") \
    W(RSMsg_CapPixels, 595, "Pixels") \
    W(RSMsg_ShowMeasurementsInPixels, 596, "Show measurements in pixels") \
    W(RSMsg_CapInches, 597, "Inches") \
    W(RSMsg_ShowMeasurementsInInches, 598, "Show measurements in inches") \
    W(RSMsg_Millimeters, 599, "Millimeters") \
    W(RSMsg_ShowMeasurementsInMillimeters, 600, "Show measurements in millimeters") \
    W(RSMsg_Centimeters, 601, "Centimeters") \
    W(RSMsg_ShowMeasurementsInInCentimeters, 602, "Show measurements in centimeters") \
    W(RSMsg_PasteAnImageFromTheClipboard, 603, "Paste an image from the clipboard") \
    W(RSMsg_IncludeSubFolders, 604, "Include Subfolders") \
    W(RSMsg_AlsoDisplayFilesFoundInSubfoldersOfThisFolder, 605, "Also display files found in subfolders of this folder") \
    W(RSMsg_EnableCropping, 606, "Enable Cropping") \
    W(RSMsg_EnableCroppingModeToSelectAnAreaOfTheImageToMaintain, 607, "Enable cropping mode to select an area of the image to maintain") \
    W(RSMsg_CancelCropping, 608, "Cancel Cropping") \
    W(RSMsg_ClearTheCurrentCropSelection, 609, "Clear the current crop selection") \
    W(RSMsg_ClickAndDragToCreateAnImageLayer, 610, "Click and drag to create an image layer") \
    W(RSMsg_ClickAndDragToCreateAShapeLayer, 611, "Click and drag to create a shape layer") \
    W(RSMsg_ClickAndDragToCreateALineLayer, 612, "Click and drag to create a line layer") \
    W(RSMsg_ClickAndDragToCreateAPolylineLayer, 613, "Click and drag to create a polyline layer") \
    W(RSMsg_ClickAndDragToCreateAnAngleLayer, 614, "Click and drag to create an angle layer") \
    W(RSMsg_ClickAndDragToCreateATextLayer, 615, "Click and drag to create a text layer") \
    W(RSMsg_AlignLeftEdges, 616, "Align Left Edges") \
    W(RSMsg_AlignRightEdges, 617, "Align Right Edges") \
    W(RSMsg_AlignTopEdges, 618, "Align Top Edges") \
    W(RSMsg_AlignBottomEdges, 619, "Align Bottom Edges") \
    W(RSMsg_AlignHorizontalCenters, 620, "Align Horizontal Centers") \
    W(RSMsg_AlignVerticalCenters, 621, "Align Vertical Centers") \
    W(RSMsg_MatchWidth, 622, "Match Width") \
    W(RSMsg_MatchHeight, 623, "Match Height") \
    W(RSMsg_AlignSelectedLayersToTheEdgeOfTheLeftmostLayer, 624, "Align selected layers to the edge of the leftmost layer") \
    W(RSMsg_AlignSelectedLayersToTheEdgeOfTheRightmostLayer, 625, "Align selected layers to the edge of the rightmost layer") \
    W(RSMsg_AlignSelectedLayersToTheEdgeOfTheTopmostLayer, 626, "Align selected layers to the edge of the topmost layer") \
    W(RSMsg_AlignSelectedLayersToTheEdgeOfTheBottommostLayer, 627, "Align selected layers to the edge of the bottommost layer") \
    W(RSMsg_AlignSelectedLayersToHaveTheSameHorizontalCenter, 628, "Align selected layers to have the same horizontal center") \
    W(RSMsg_AlignSelectedLayersToHaveTheSameVerticalCenter, 629, "Align selected layers to have the same vertical center") \
    W(RSMsg_ResizeAllSelectedLayersToTheWidthOfTheWidestLayer, 630, "Resize all selected layers to the width of the widest layer") \
    W(RSMsg_ResizeAllSelectedLayersToTheHeightOfTheTallestLayer, 631, "Resize all selected layers to the height of the tallest layer") \
    W(RSMsg_CropTheBackgroundImageToMatchSelectedLayers, 632, "Crop the background image to match selected layers") \
    W(RSMsg_FastPreview, 633, "Fast Preview") \
    W(RSMsg_ReducePreviewQualityToImprovePerformance, 634, "Reduce preview quality to improve performance") \
    W(RSMsg_SizeToFit, 635, "Size to Fit") \
    W(RSMsg_DisplayTheCurrentLayer, 636, "Display the current layer") \
    W(RSMsg_BrowseForAnImageToLoadIntoTheLayer, 637, "Browse for an image to load into the layer") \
    W(RSMsg_RotateTheLayerCounterClockwise, 638, "Rotate the layer counter-clockwise") \
    W(RSMsg_RotateTheLayerClockwise, 639, "Rotate the layer clockwise") \
    W(RSMsg_ConvertTheLayerToAnImage, 640, "Convert the layer to an image") \
    W(RSMsg_ShowLabel, 641, "Show Label") \
    W(RSMsg_AttachATextLabelToThisLine, 642, "Attach a text label to this line") \
    W(RSMsg_EditTheTextOfTheSelectedLayer, 643, "Edit the text of the selected layer") \
    W(RSMsg_ResetRotation, 644, "Reset Rotation") \
    W(RSMsg_ResetTheRotationOfTheSelectedLayer, 645, "Reset the rotation of the selected layer") \
    W(RSMsg_PaintOntoTheImage, 646, "Paint onto the image") \
    W(RSMsg_SprayCan, 647, "Spray Can") \
    W(RSMsg_SprayOntoTheImage, 648, "Spray onto the image") \
    W(RSMsg_CloneContentFromOneAreaOfTheImageToAnother, 649, "Clone content from one area of the image to another") \
    W(RSMsg_DragToRotate, 650, "Drag to Rotate") \
    W(RSMsg_DragTheImageToFreelyRotate, 651, "Drag the image to freely rotate") \
    W(RSMsg_DragToRotateAndCrop, 652, "Drag to Rotate and Crop") \
    W(RSMsg_DragTheImageToFreelyRotateAndCrop, 653, "Drag the image to freely rotate and crop") \
    W(RSMsg_ApplyASharpeningFilterToTheImage, 654, "Apply a sharpening filter to the image") \
    W(RSMsg_AutomaticallyDisplayImagesWithTheCorrectOrientation, 655, "Automatically display images with the correct orientation") \
    W(RSMsg_BringTheSelectedLayerToTheFrontOfAllOthers, 656, "Bring the selected layer to the front of all others") \
    W(RSMsg_AddAnImageToTheGridFromFile, 657, "Add an image to the grid from file") \
    W(RSMsg_AddANewLayerToThisImage, 658, "Add a new layer to this image") \
    W(RSMsg_ShowGuidelines, 659, "Show Guidelines") \
    W(RSMsg_ShowGuidelinesOverImage, 660, "Show guidelines over the image") \
    W(RSMsg_UseTheMouseToEraseTheImage, 661, "Erase the image with the mouse") \
    W(RSMsg_ConvertTheLayerToEditablePoints, 662, "Convert the layer to editable points") \
    W(RSMsg_MeasureEllipse, 663, "Measure Circular Area") \
    W(RSMsg_MeasureACircularArea, 664, "Click and drag to measure a circular area") \
    W(RSMsg_MeasureAngle, 665, "Measure Angle") \
    W(RSMsg_MeasureAnAngleByClickingThreePoints, 666, "Measure an angle by clicking three points") \
    W(RSMsg_Area, 667, "Area") \
    W(RSMsg_Length, 668, "Length") \
    W(RSMsg_MeasurePath, 669, "Measure Path") \
    W(RSMsg_MeasureAPathOrAreaWithMultipleClicks, 670, "Measure a path or area with multiple clicks (Esc to exit)") \
    W(RSMsg_ZoomAndScroll, 671, "Scroll and Zoom") \
    W(RSMsg_EditLayers, 672, "Edit Layers") \
    W(RSMsg_UseTheMouseToMoveResizeAndRotateLayers, 673, "Use the mouse to move, resize and rotate layers") \
    W(RSMsg_EditLayerPoints, 674, "Edit Layer Points") \
    W(RSMsg_ClickOnALineToAddAPointCtrlClickToRemoveAPoint, 675, "Click on a line to add a point, Ctrl+click to remove a point") \
    W(RSMsg_ClickAndDragToDrawAPolylineLayer, 676, "Click and drag to draw a polyline layer") \
    W(RSMsg_ClickMultiplePointsToCreateAPolylineLayer, 677, "Click multiple points to create a polyline layer") \
    W(RSMsg_ClickThreePointsToCreateAnAngleLayer, 678, "Click three points to create an angle layer") \
    W(RSMsg_DrawAPolyline, 679, "Draw a Polyline") \
    W(RSMsg_EnlargeFont, 680, "Enlarge Font") \
    W(RSMsg_EnlargeTheFontSize, 681, "Enlarge the font size") \
    W(RSMsg_ReduceFont, 682, "Reduce Font") \
    W(RSMsg_ReduceTheFontSize, 683, "Reduce the font size") \
    W(RSMsg_AlignTextOnLeft, 684, "Align text on the left") \
    W(RSMsg_AlignTextOnRight, 685, "Align text on the right") \
    W(RSMsg_AlignTextToCenter, 686, "Align text to the center") \
    W(RSMsg_ClickToReplaceTheColorOfAnAreaWithANewColor, 687, "Click to replace the color of an area with a new color (Hold Shift key to widen selection. Hold Alt key to Alpha fill)") \
    W(RSMsg_ClickToReplaceTheColorOfAnAreaWithTransparency, 688, "Click to replace the color of an area with transparency") \
    W(RSMsg_ColorPicker, 689, "Color Picker") \
    W(RSMsg_ClickTheImageToSelectAColor, 690, "Click the image to select a color") \
    W(RSMsg_AdjustBrightnessContrast, 691, "Adjust Brightness/Contrast") \
    W(RSMsg_ClickAndDragVerticallyToAdjustDisplayBrightnessOrHorizontallyToAdjustDisplayContrast, 692, "Click and drag vertically to adjust display brightness or horizontally to adjust display contrast") \
    W(RSMsg_SelectTextAndImages, 693, "Select Text and Images") \
    W(RSMsg_SelectTextAndImagesWithinTheCurrentPage, 694, "Select text and images in the current page") \
    W(RSMsg_DocumentRotation, 695, "Document Rotation") \
    W(RSMsg_CropBackgroundToLayers, 696, "Crop Background to Layers") \
    W(RSMsg_CropTheBackgroundImageToMatchAllLayers, 697, "Crop the background image to match all layers") \
    W(RSMsg_SetLanguageToX, 698, "Set language to %s") \
    W(RSMsg_DisplayTheColorSelector, 699, "Display the Color Selector") \
    W(RSMsg_RemoveTheChromaKeyBackgroundFromTheImage, 700, "Remove the chroma key background from the image") \
    W(RSMsg_SaveImagesOfTheGridAsASheetOfThumbnails, 701, "Save images of the grid as a sheet of thumbnails") \
    W(RSMsg_RemoveAll, 702, "Remove All") \
    W(RSMsg_MergeToBackground, 703, "Merge to Background") \
    W(RSMsg_MergeTheSelectedLayerWithTheBackgroundImage, 704, "Merge the selected layer with the background image") \
    W(RSMsg_AutomaticallyEnhanceTheImageColors, 705, "Automatically enhance the image colors") \
    W(RSMsg_DisplayThumbnailText, 706, "Display Thumbnail Text") \
    W(RSMsg_DisplayTextForThumbnails, 707, "Display text for thumbnails") \
    W(RSMsg_EraseBackground, 708, "Erase Background") \
    W(RSMsg_PaintTheBackgroundAreaOfTheImageToEraseIt, 709, "Paint the background area of the image to erase it") \
    W(RSMsg_Smudge, 710, "Smudge") \
    W(RSMsg_UseMouseToSmudgeTheImage, 711, "Use mouse to smudge the image") \
    W(RSMsg_UseMouseToApplyRetouchEffectsToTheImage, 712, "Use mouse to apply retouch effects to the image") \
    W(RSMsg_Smooth, 713, "Smooth") \
    W(RSMsg_UseMouseToSmoothTheImage, 714, "Use mouse to smooth the image") \
    W(RSMsg_UseMouseToBlurTheImage, 715, "Use mouse to blur the image") \
    W(RSMsg_UseMouseToAddMotionBlurTheImage, 716, "Use mouse to add motion blur the image") \
    W(RSMsg_UseMouseToPixelizeTheImage, 717, "Use mouse to pixelize the image") \
    W(RSMsg_UseMouseToBrightenTheImage, 718, "Use mouse to brighten the image") \
    W(RSMsg_Inpaint, 719, "Inpaint") \
    W(RSMsg_UseMouseToFixBlemishesInTheImage, 720, "Use mouse to fix blemishes in the image") \
    W(RSMsg_PDFViewing, 721, "PDF Viewing") \
    W(RSMsg_EnableViewingOfPDFDocuments, 722, "Enable viewing of PDF documents") \
    W(RSMsg_ShowAllPages, 723, "Show All Pages") \
    W(RSMsg_DisplayAllPagesOfDocument, 724, "Display all pages of the document") \
    W(RSMsg_ShowImageWithDefaultRotation, 725, "Show image with default rotation") \
    W(RSMsg_ImportPages, 726, "Import Pages") \
    W(RSMsg_ImportPagesIntoCurrentDocument, 727, "Import pages into current document") \
    W(RSMsg_MovePageForward, 728, "Move Page Forward") \
    W(RSMsg_MovePageTowardStartOfDocument, 729, "Move current page toward start of document") \
    W(RSMsg_MovePageBack, 730, "Move Page Back") \
    W(RSMsg_MovePageTowardEndOfDocument, 731, "Move current page toward end of document") \
    W(RSMsg_DeletePage, 732, "Delete Page") \
    W(RSMsg_DeletePageFromDocument, 733, "Delete current page from document") \
    W(RSMsg_HighlightSpellingErrors, 734, "Highlight Spelling Errors") \
    W(RSMsg_HighlightSpellingErrorsHint, 735, "Mark misspelled words in your text") \
    W(RSMsg_AddLinkToText, 736, "Add Link to Text") \
    W(RSMsg_AddWebLinkToTheLayer, 737, "Add web link to the layer") \
    W(RSMsg_RemoveLink, 738, "Remove Link") \
    W(RSMsg_RemoveLinkFromTheLayer, 739, "Remove link from the layer") \
    W(RSMsg_ObscureTheSelectedImageArea, 740, "Obscure the selected image area") \
    W(RSMsg_DeleteTheSelectedArea, 741, "Delete the selected area") \
    W(RSMsg_InsertAngle, 742, "Insert Angle") \
    W(RSMsg_InsertEllipse, 743, "Insert Ellipse") \
    W(RSMsg_InsertLabelWithLine, 744, "Insert Label with Line") \
    W(RSMsg_InsertLine, 745, "Insert Line") \
    W(RSMsg_InsertMemo, 746, "Insert Memo") \
    W(RSMsg_InsertPolyline, 747, "Insert Polyline") \
    W(RSMsg_InsertRectangle, 748, "Insert Rectangle") \
    W(RSMsg_InsertRuler, 749, "Insert Ruler") \
    W(RSMsg_MergeAllToBackground, 750, "Merge All to Background") \
    W(RSMsg_Unstamp, 751, "Unstamp") \
    W(RSMsg_EditPolyline, 752, "Edit Polyline") \
    W(RSMsg_FreeHandPaintAnOpenPolygon, 753, "Freehand paint an open polygon") \
    W(RSMsg_CropImageToObjects, 754, "Crop Image to Objects") \
    W(RSMsg_AddALineObject, 755, "Add a line object") \
    W(RSMsg_AddAMultiLineTextObject, 756, "Add a multi-line text object") \
    W(RSMsg_AddANewLabelObjectWithALine, 757, "Add a new label object with a line") \
    W(RSMsg_AddARulerObject, 758, "Add a ruler object") \
    W(RSMsg_AddATextObject, 759, "Add a text object") \
    W(RSMsg_AddAnAngleMeasurementObject, 760, "Add an angle measurement object") \
    W(RSMsg_AddAnEllipticalObject, 761, "Add an elliptical object") \
    W(RSMsg_AddAnImageObject, 762, "Add an image object") \
    W(RSMsg_AddARectangularObject, 763, "Add a rectangular object") \
    W(RSMsg_BringTheSelectedObjectToTheFrontOfAllOtherObjects, 764, "Bring the selected object to the front of all other objects") \
    W(RSMsg_CopyTheSelectedObjectToTheClipboard, 765, "Copy the selected object to the clipboard") \
    W(RSMsg_MatchTheSizeOfTheBackgroundImageToAllOfTheObjectsItContains, 766, "Match the size of the background image to all of the objects it contains") \
    W(RSMsg_MergeAllObjectsWithTheBackgroundLayer, 767, "Merge all objects with the background layer") \
    W(RSMsg_MoveTheSelectedObjectToTheClipboard, 768, "Move the selected object to the clipboard") \
    W(RSMsg_PasteObjectFromTheClipboard, 769, "Paste object from the clipboard") \
    W(RSMsg_PositionTheSelectedObjectBehindAllOtherObjects, 770, "Position the selected object behind all other objects") \
    W(RSMsg_RemoveAllObjectsFromTheImage, 771, "Remove all objects from the image") \
    W(RSMsg_RemoveTheSelectedObjectFromTheImage, 772, "Remove the selected object from the image") \
    W(RSMsg_RotateTheSelectedObject180Clockwise, 773, "Rotate the selected object 180° clockwise") \
    W(RSMsg_RotateTheSelectedObject90Clockwise, 774, "Rotate the selected object 90° clockwise") \
    W(RSMsg_RotateTheSelectedObject90CounterClockwise, 775, "Rotate the selected object 90° counter-clockwise") \
    W(RSMsg_SelectAllObjectsOfImage, 776, "Select all objects of the image") \
    W(RSMsg_SelectOrResizeAnObject, 777, "Select or resize an object") \
    W(RSMsg_SingleClickingWillNotInsertANewObject, 778, "Single clicking will not insert a new object") \
    W(RSMsg_MeasureDistance, 779, "Measure Distance") \
    W(RSMsg_Above, 780, "Above") \
    W(RSMsg_AtEnd, 781, "At End") \
    W(RSMsg_AtStart, 782, "At Start") \
    W(RSMsg_AutoAbove, 783, "Above (Auto)") \
    W(RSMsg_AutoBelow, 784, "Below (Auto)") \
    W(RSMsg_AutoSize, 785, "Auto-Size") \
    W(RSMsg_Below, 786, "Below") \
    W(RSMsg_ClickToSetTheBorderColor, 787, "Click to set the border color") \
    W(RSMsg_ClickToSetTheFillColor, 788, "Click to set the fill color") \
    W(RSMsg_Hide, 789, "Hide") \
    W(RSMsg_Layer, 790, "Layer") \
    W(RSMsg_UseAsMask, 791, "Use as Mask") \
    W(RSMsg_RemoveMask, 792, "Remove Mask") \
    W(RSMsg_UseLayerToMaskContentOfLayerBelow, 793, "Use layer to mask content of the layer below") \
    W(RSMsg_Layout, 794, "Layout") \
    W(RSMsg_Line, 795, "Line") \
    W(RSMsg_Operation, 796, "Operation") \
    W(RSMsg_Points, 797, "Points") \
    W(RSMsg_Polyline, 798, "Polyline") \
    W(RSMsg_PolylineClosed, 799, "Polyline Closed") \
    W(RSMsg_ReadOnly, 800, "Read-Only") \
    W(RSMsg_Update, 801, "Update") \
    W(RSMsg_Wordwrap, 802, "Word Wrap") \
    W(RSMsg_RulerMode, 803, "Ruler Mode") \
    W(RSMsg_EndShapes, 804, "End Shapes") \
    W(RSMsg_LineLabel, 805, "Line Label") \
    W(RSMsg_BackgroundLayer, 806, "Background Layer") \
    W(RSMsg_AllowMultilineText, 807, "Allow multi-line text") \
    W(RSMsg_CaptionDisplaysLengthAreaOfLayer, 808, "Caption displays length/area of layer") \
    W(RSMsg_SoftenTheEdgesOfTheLayerWithTransparentFeathering, 809, "Soften the edges of the layer with transparent feathering") \
    W(RSMsg_AutomaticallySizeTheLayerToFitTheContent, 810, "Automatically size the layer to fit the content") \
    W(RSMsg_SetTheRotationOfTheLayer, 811, "Set the rotation of the layer") \
    W(RSMsg_Text, 812, "Text") \
    W(RSMsg_SelectTheShapeOfTheLayer, 813, "Select the shape of the layer") \
    W(RSMsg_DisplayTheLayerPropertiesDialog, 814, "Display the layer properties dialog") \
    W(RSMsg_Visible, 815, "Visible") \
    W(RSMsg_ResetSize, 816, "Reset Size") \
    W(RSMsg_PreventResizingFromAffectingTheAspectRatioOfTheSelectedLayer, 817, "Prevent resizing from affecting the aspect ratio of the selected layer") \
    W(RSMsg_PreventMovementOfTheSelectedLayer, 818, "Prevent movement of the selected layer") \
    W(RSMsg_RestoreTheOriginalAspectRatioOfTheSelectedLayer, 819, "Restore the original aspect ratio of the selected layer") \
    W(RSMsg_ResizeTheLayerToMatchItsContent, 820, "Resize the layer to match its content") \
    W(RSMsg_AddASoftShadowToTheSelectedLayer, 821, "Add a soft shadow to the layer") \
    W(RSMsg_CropLayerToBackground, 822, "Crop to Background") \
    W(RSMsg_HideAnyPartOfTheSelectedLayerLyingOutsideTheBackground, 823, "Hide any part of the selected layer outside the background") \
    W(RSMsg_LockPosition, 824, "Lock Position") \
    W(RSMsg_JoinTheFirstAndLastPointsOfThePolylineToCreateAPolygon, 825, "Join the first and last points of the polyline to create a polygon") \
    W(RSMsg_RestoreTheOriginalSizeOfTheSelectedLayer, 826, "Restore the original size of the selected layer") \
    W(RSMsg_SelectANewFontForLayer, 827, "Select new font for layer text") \
    W(RSMsg_RestoreAspectRatio, 828, "Restore Aspect Ratio") \
    W(RSMsg_LayerX, 829, "Layer %d") \
    W(RSMsg_Inverted, 830, "Inverted") \
    W(RSMsg_Arrow, 831, "Arrow") \
    W(RSMsg_Diamond, 832, "Diamond") \
    W(RSMsg_ReverseArrow, 833, "Reverse Arrow") \
    W(RSMsg_Bar, 834, "Bar") \
    W(RSMsg_Dot, 835, "Dot") \
    W(RSMsg_Angle, 836, "Angle") \
    W(RSMsg_InvertAngle, 837, "Invert Angle") \
    W(RSMsg_StartAngle, 838, "Start Angle") \
    W(RSMsg_IncreaseAngle, 839, "Increase Angle") \
    W(RSMsg_DecreaseAngle, 840, "Decrease Angle") \
    W(RSMsg_LineStartShape, 841, "Line Start Shape") \
    W(RSMsg_LineEndShape, 842, "Line End Shape") \
    W(RSMsg_RenameLayer, 843, "Rename Layer") \
    W(RSMsg_SpecifyDisplayNameForLayer, 844, "Specify display name for the layer") \
    W(RSMsg_ShowThisLayer, 845, "Show this layer") \
    W(RSMsg_BorderThickness, 846, "Thickness") \
    W(RSMsg_SpecifyWidthOfBorder, 847, "Specify width of the border") \
    W(RSMsg_AddAColoredBorder, 848, "Add a colored border") \
    W(RSMsg_FillWithColor, 849, "Fill layer with a color") \
    W(RSMsg_OpacityOfColorFill, 850, "Opacity of color fill") \
    W(RSMsg_OpacityOfLayer, 851, "Opacity of layer") \
    W(RSMsg_ApplyABlendingOperation, 852, "Apply a blending operation") \
    W(RSMsg_CustomizeTheShape, 853, "Customize the shape") \
    W(RSMsg_SpecifyTheStartingShapeForTheLine, 854, "Specify the starting shape of the line") \
    W(RSMsg_SpecifyTheEndingShapeForTheLine, 855, "Specify the ending shape of the line") \
    W(RSMsg_PreventEditingOfTheText, 856, "Prevent editing of the text") \
    W(RSMsg_SpecifyTheAngleOfTheStartLine, 857, "Specify the angle of the start line") \
    W(RSMsg_SpecifyTheSweepBetweenTheStartAndEndLine, 858, "Specify the sweep between the start and end line") \
    W(RSMsg_ReverseTheDirectionOfTheAngle, 859, "Reverse the direction of the angle") \
    W(RSMsg_Curve, 860, "Curve") \
    W(RSMsg_UseAMaskToHidePartsOfTheCurrentLayer, 861, "Use a mask to hide area of the current layer") \
    W(RSMsg_SmoothLine, 862, "Smooth Line") \
    W(RSMsg_SmoothEdgesOfThisPolyline, 863, "Smooth edges of this Polyline") \
    W(RSMsg_EnableTextFormatting, 864, "Enable Text Formatting") \
    W(RSMsg_AllowRichTextFormattingToBeAppliedToLayer, 865, "Allow formatting to be applied to layer text") \
    W(RSMsg_RemoveFormatting, 866, "Remove Formatting") \
    W(RSMsg_RemoveRichTextFormattingFromLayer, 867, "Remove formatting from layer text") \
    W(RSMsg_Outer_Glow, 868, "Outer Glow") \
    W(RSMsg_AddOuterGlowToTheSelectedLayer, 869, "Add an outer glow effect to the layer") \
    W(RSMsg_Inner_Glow, 870, "Inner Glow") \
    W(RSMsg_AddInnerGlowToTheSelectedLayer, 871, "Add an inner glow effect to the layer") \
    W(RSMsg_Effects, 872, "Effects") \
    W(RSMsg_SpecifySizeOfTheEffect, 873, "Specify size of the effect") \
    W(RSMsg_SpecifyColorOfTheEffect, 874, "Specify color of the effect") \
    W(RSMsg_IncreaseCurve, 875, "Increase Curve") \
    W(RSMsg_DecreaseCurve, 876, "Decrease Curve") \
    W(RSMsg_AdjustTheCurvatureOfTheLine, 877, "Adjust the curvature of the line") \
    W(RSMsg_AndCropAs, 878, "And Crop as") \
    W(RSMsg_Document, 879, "Document") \
    W(RSMsg_Photo, 880, "Photo") \
    W(RSMsg_SelectNone, 881, "Select None") \
    W(RSMsg_FramedThumbnails, 882, "Framed Thumbnails") \
    W(RSMsg_Tiles, 883, "Tiles") \
    W(RSMsg_Details, 884, "Details") \
    W(RSMsg_List, 885, "List") \
    W(RSMsg_SortBy, 886, "Sort By") \
    W(RSMsg_PrintPreviewEllipsis, 887, "Print Preview...") \
    W(RSMsg_EditImageEllipsis, 888, "Edit Image...") \
    W(RSMsg_AdjustColorsEllipsis, 889, "Adjust Colors...") \
    W(RSMsg_Rename, 890, "Rename") \
    W(RSMsg_OpenFolder, 891, "Open Folder") \
    W(RSMsg_UpOneLevel, 892, "Up One Level") \
    W(RSMsg_NewFolderEllipsis, 893, "New Folder...") \
    W(RSMsg_FolderProperties, 894, "Folder Properties") \
    W(RSMsg_Open, 895, "Open") \
    W(RSMsg_FirstPage, 896, "First Page") \
    W(RSMsg_PreviousPage, 897, "Previous Page") \
    W(RSMsg_NextPage, 898, "Next Page") \
    W(RSMsg_LastPage, 899, "Last Page") \
    W(RSMsg_GroupObjects, 900, "Group Objects") \
    W(RSMsg_UngroupObjects, 901, "Ungroup Objects") \
    W(RSMsg_SaveAsOneWord, 902, "SaveAs") \
    W(RSMsg_Exit, 903, "Exit") \
    W(RSMsg_Draw, 904, "Draw") \
    W(RSMsg_Ellipse, 905, "Ellipse") \
    W(RSMsg_Erase, 906, "Erase") \
    W(RSMsg_PickColor, 907, "Pick Color") \
    W(RSMsg_PickTransparent, 908, "Pick Transparent") \
    W(RSMsg_RectangleBrush, 909, "Rectangle Brush") \
    W(RSMsg_CircleBrush, 910, "Circle Brush") \
    W(RSMsg_SprayBrush, 911, "Spray Brush") \
    W(RSMsg_Resample, 912, "Resample") \
    W(RSMsg_ZoomRect, 913, "Zoom Rect") \
    W(RSMsg_Lasso, 914, "Lasso") \
    W(RSMsg_Polygon, 915, "Polygon") \
    W(RSMsg_MagicWandOneWord, 916, "MagicWand") \
    W(RSMsg_Restore, 917, "Restore") \
    W(RSMsg_To32Bit, 918, "To 32-Bit") \
    W(RSMsg_To24Bit, 919, "To 24-Bit") \
    W(RSMsg_To8Bit, 920, "To 8-Bit") \
    W(RSMsg_To4Bit, 921, "To 4-Bit") \
    W(RSMsg_Zoom100Percent, 922, "100%") \
    W(RSMsg_About, 923, "About") \
    W(RSMsg_RecentFiles, 924, "Recent Files") \
    W(RSMsg_ImportPagesEllipsis, 925, "Import Pages...") \
    W(RSMsg_ExportPagesEllipsis, 926, "Export Pages...") \
    W(RSMsg_MoveToFolderEllipsis, 927, "Move to Folder...") \
    W(RSMsg_CopyToFolderEllipsis, 928, "Copy to Folder...") \
    /* the layer management commands */ \
    W(RSMsg_AlignOnLeft, 929, "Align on Left") \
    W(RSMsg_AlignOnRight, 930, "Align on Right") \
    W(RSMsg_AlignTops, 931, "Align Tops") \
    W(RSMsg_AlignBottoms, 932, "Align Bottoms") \
    W(RSMsg_MatchWidths, 933, "Match Widths") \
    W(RSMsg_MatchHeights, 934, "Match Heights") \
    W(RSMsg_MergeAllLayersOfTheImageIntoASingleLayer, 935, "Merge all layers of the image into a single layer") \
    W(RSMsg_DoubleClickToEditText, 936, "Double-click to edit text") \
    W(RSMsg_CannotOpenFile, 937, "The file could not be opened") \
    W(RSMsg_CannotSaveFile, 938, "The file could not be saved") \
    /* the thumbnail view's ready-made commands: hints of the layout presets */ \
    W(RSMsg_DisplayFileColumnsView, 939, "Display file columns view") \
    W(RSMsg_DisplayFileListView, 940, "Display file list view")
// clang-format on
