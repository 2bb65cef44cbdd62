// Builds elements from text only: nothing that comes from the API is ever parsed as markup.

// element('p', {class: 'x'}, 'text', child): attributes are set one by one, children are
// nodes or texts (a text becomes a text node); null and false children are skipped.
export function element(tag, attributes = {}, ...children) {
  return build(document.createElement(tag), attributes, children);
}

const kSvgNamespace = 'http://www.w3.org/2000/svg';

// The same for SVG's elements, e.g. a chart drawn from numbers.
export function svgElement(tag, attributes = {}, ...children) {
  return build(document.createElementNS(kSvgNamespace, tag), attributes, children);
}

function build(node, attributes, children) {
  for (const [name, value] of Object.entries(attributes)) {
    if (value === false || value === null || value === undefined) {
      continue;
    }
    node.setAttribute(name, value === true ? '' : String(value));
  }
  append(node, children);
  return node;
}

export function append(node, children) {
  for (const child of children.flat()) {
    if (child === null || child === false || child === undefined) {
      continue;
    }
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

export function replaceChildren(node, ...children) {
  node.replaceChildren();
  return append(node, children);
}
