# The JSON layout of the generated scenes, shared by the scene generators
# (tools/gen-playmode, tools/gen-menu): anything that fits in a 116-column line
# stays on one line, the rest opens one member per line, two spaces deeper.
import json


def dumps(v, indent=0):
    flat = json.dumps(v, separators=(', ', ': '))
    if len(flat) + indent <= 116 or not isinstance(v, (dict, list)) or not v:
        return flat
    pad = ' ' * (indent + 2)
    if isinstance(v, dict):
        items = [pad + json.dumps(k) + ': ' + dumps(x, indent + 2) for k, x in v.items()]
        return '{\n' + ',\n'.join(items) + '\n' + ' ' * indent + '}'
    items = [pad + dumps(x, indent + 2) for x in v]
    return '[\n' + ',\n'.join(items) + '\n' + ' ' * indent + ']'
