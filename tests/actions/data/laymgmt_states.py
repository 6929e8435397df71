# The oracle of the layer management actions' state table: what each action shows in each view
# state of tests/actions/actions_layers_test.cpp (MakeState), from the commands' enable rules
# written here a second time. Writes tests/actions/data/laymgmt_states.tsv:
#     python3 tests/actions/data/laymgmt_states.py > tests/actions/data/laymgmt_states.tsv
import sys
I,S,T,L,P,A='image','shape','text','line','polyline','angle'
# state: layers kinds (bottom first), current, selected indexes, quick-empty, pdf, L-modes
def st(kinds, cur, sel, quick_empty=False, pdf=False, modes=(), opts=(), file=False, modified=False, group=False):
    return dict(kinds=kinds, cur=cur, sel=set(sel), qe=quick_empty, pdf=pdf, modes=set(modes), opts=set(opts),
                file=file, modified=modified, group=group)
mixed=[I,I,S,T]; pts=[I,L,P,A]
states = {
 'empty': st([I],0,[],quick_empty=True),
 'blank': st([I],0,[]),
 'image': st([I],0,[]),
 'image_sel': st([I],0,[]),
 'pdf': st([I],0,[],pdf=True),
 'layers_background': st(mixed,0,[0]),
 'layers_image': st(mixed,1,[1]),
 'layers_shape': st(mixed,2,[2]),
 'layers_text': st(mixed,3,[3]),
 'layers_two_selected': st(mixed,3,[2,3]),
 'layers_line': st(pts,1,[1]),
 'layers_polyline': st(pts,2,[2]),
 'layers_angle': st(pts,3,[3]),
 'mode_edit': st(mixed,3,[3],modes={'move','resize','rotate'}),
 'mode_shape': st(mixed,3,[3],modes={'move','resize','rotate','createshape'}),
 'shape_at_1': st([I,S,I,T],1,[1]),
 'protected_image': st(mixed,1,[1],opts={'protect'}),
 'protected_text': st(mixed,3,[3],opts={'protect'}),
 'prevent_delete': st(mixed,2,[2],opts={'prevent'}),
 'grouped': st(mixed,3,[2,3],group=True),
 'file_changed': st(mixed,3,[3],file=True,modified=True),
 'file_unchanged': st(mixed,3,[3],file=True),
}
def sel(s, bg): return len([i for i in s['sel'] if bg or i>0])
def base(s, props):
    r=True
    if 'selectedlayer' in props: r = r and sel(s,True)>0
    if s['pdf']: return False  # no layer action supports the PDF viewer
    return r
def send_back(s):
    image = s['kinds'][s['cur']]==I
    return sel(s,True)>0 and s['cur'] > (0 if image and 'protect' not in s['opts'] else 1)
def fwd(s): return sel(s,True)>0 and s['cur'] < len(s['kinds'])-1
rules = [
 ('TRastrumViewLayersAdd',(),lambda s:True),
 ('TRastrumViewImageLayersAdd',(),lambda s:True),
 ('TRastrumViewShapeLayersAdd',(),lambda s:True),
 ('TRastrumViewLineLayersAdd',(),lambda s:True),
 ('TRastrumViewPolylineLayersAdd',(),lambda s:True),
 ('TRastrumViewAngleLayersAdd',(),lambda s:True),
 ('TRastrumViewTextLayersAdd',(),lambda s:True),
 ('TRastrumViewLayersMerge',('selectedlayer',),lambda s:sel(s,True)>1),
 ('TRastrumViewLayersMergeToBackground',(),lambda s:s['cur']>0),
 ('TRastrumViewLayersMergeAll',(),lambda s:len(s['kinds'])>1),
 ('TRastrumViewLayersRemoveCurrent',(),lambda s:sel(s,False)>0 and 'prevent' not in s['opts']),
 ('TRastrumViewLayersMoveSendToBack',(),send_back),
 ('TRastrumViewLayersMoveSendBackward',(),send_back),
 ('TRastrumViewLayersMoveBringForward',(),fwd),
 ('TRastrumViewLayersMoveBringToFront',(),fwd),
 ('TRastrumViewLayersSelectAll',(),lambda s:len(s['kinds'])>1),
 ('TRastrumViewLayersGroup',(),lambda s:sel(s,True)>1),
 ('TRastrumViewLayersUngroup',('selectedlayer',),lambda s:sel(s,True)>0 and s['group']),  # the first selected layer's group
 ('TRastrumViewLayersCropBackground',(),lambda s:sel(s,False)>0),
 ('TRastrumViewLayersShowPropertiesDialog',(),lambda s:s['cur']>0 or not s['qe']),
 ('TRastrumViewLayersPromptToOpen',(),lambda s:True),
 ('TRastrumViewLayersSave',(),lambda s:s['file'] and s['modified']),  # EnableOnlyWhenChanged on
 ('TRastrumViewLayersPromptToSave',(),lambda s:True),
]
modes = [('TRastrumViewMouseEditLayers','edit'),('TRastrumViewMouseCreateImageLayers','createimage'),
 ('TRastrumViewMouseCreateShapeLayers','createshape'),('TRastrumViewMouseCreateTextLayers','createtext'),
 ('TRastrumViewMouseClickCreateLineLayers','clickline'),('TRastrumViewMouseClickCreatePolylineLayers','clickpolyline'),
 ('TRastrumViewMouseClickCreateAngleLayers','clickangle')]
aligns = ['AlignLeftEdges','AlignRightEdges','AlignTopEdges','AlignBottomEdges','AlignHorizontalCenters','AlignVerticalCenters','MatchWidth','MatchHeight']
def checked(mode, s):
    m=s['modes']
    if mode=='edit':
        return {'move','resize','rotate'} <= m and not (m - {'move','resize','rotate'})
    return mode in m
out=['class\tstate\tenabled\tchecked\tvisible']
order = [r[0] for r in rules[:23]] + [m[0] for m in modes] + ['TRastrumViewLayers'+a for a in aligns]
table = {r[0]:(r[1],r[2],None) for r in rules}
for c,m in modes: table[c]=((),lambda s:True,m)
for a in aligns: table['TRastrumViewLayers'+a]=((),lambda s:sel(s,True)>1,None)
for c in order:
    props,rule,mode=table[c]
    for n,s in states.items():
        en = base(s,props) and rule(s)
        ch = checked(mode,s) if mode else False
        out.append(f"{c}\t{n}\t{int(en)}\t{int(ch)}\t1")
print('\n'.join(out))
